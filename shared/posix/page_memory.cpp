#include <sys/mman.h>
#include <unistd.h>

#include "shared/page_buffer.h"

namespace palmdex {

namespace {

// Whole pages: what the host maps and unmaps in any case. Asking for exactly that also lets
// ThreadSanitizer forget all it recorded of pages given back; it forgets only the whole pages of
// the length asked for, so the accesses to the last part of a page given back would stay with
// its address and be reported as racing with those of the next owner of the address (the word
// tables of two buckets sorted at the same time, each its own).
std::size_t whole_pages(std::size_t size) {
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

}  // namespace

void* take_pages(std::size_t size) {
  void* pages = ::mmap(nullptr, whole_pages(size), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}

void give_pages(void* pages, std::size_t size) noexcept { ::munmap(pages, whole_pages(size)); }

}  // namespace palmdex
