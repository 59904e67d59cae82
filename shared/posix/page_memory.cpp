#include <sys/mman.h>

#include "shared/page_buffer.h"

namespace palmdex {

void* take_pages(std::size_t size) {
  void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

void give_pages(void* pages, std::size_t size) noexcept { ::munmap(pages, size); }

}  // namespace palmdex
