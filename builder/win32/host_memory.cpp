// Host memory for large arrays: committed virtual memory of the process.
#include "builder/host_memory.h"

#include <windows.h>

namespace palmdex {

void* allocate_host_memory(std::size_t bytes) {
  return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void free_host_memory(void* memory, std::size_t) { ::VirtualFree(memory, 0, MEM_RELEASE); }

}  // namespace palmdex
