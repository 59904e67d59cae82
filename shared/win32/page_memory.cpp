/*
 * Reserves and commits read-write pages from Windows; MEM_RELEASE needs size 0, so the size goes
 * unused.
 */
#include <windows.h>

#include "shared/page_buffer.h"

namespace palmdex {

void* take_pages(std::size_t size) {
  return ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void give_pages(void* pages, std::size_t) noexcept { ::VirtualFree(pages, 0, MEM_RELEASE); }

}  // namespace palmdex
