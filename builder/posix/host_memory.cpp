// Host memory for large arrays: anonymous private mappings.
#include "builder/host_memory.h"

#include <sys/mman.h>

namespace palmdex {

void* allocate_host_memory(std::size_t bytes) {
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

void free_host_memory(void* memory, std::size_t bytes) { ::munmap(memory, bytes); }

}  // namespace palmdex
