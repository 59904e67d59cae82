// Large arrays of the sort, with memory straight from the host and given back to it when they
// go. The C library keeps freed blocks for later use, in a pool of its own for each thread that
// allocates; the sort's threads each free many megabytes, and kept that way they would add up
// beyond the memory the sort is allowed (sort_memory.h).
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace palmdex {

// Host part in posix/ or win32/. Zero-filled memory of `bytes` (> 0) bytes, aligned for any
// type; null when the host has none.
void* allocate_host_memory(std::size_t bytes);
// Gives back what allocate_host_memory(bytes) returned.
void free_host_memory(void* memory, std::size_t bytes);

// A fixed number of zero-filled elements of a trivial type.
template <typename T>
class HostArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  HostArray() = default;
  // Throws std::bad_alloc when the host has no memory for it.
  explicit HostArray(std::size_t size) : size_(size) {
    if (size == 0) return;
    data_ = static_cast<T*>(allocate_host_memory(size * sizeof(T)));
    if (data_ == nullptr) throw std::bad_alloc();
  }
  HostArray(HostArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  HostArray& operator=(HostArray&& other) noexcept {
    if (this != &other) {
      release();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  HostArray(const HostArray&) = delete;
  HostArray& operator=(const HostArray&) = delete;
  ~HostArray() { release(); }

  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

 private:
  void release() {
    if (data_ != nullptr) free_host_memory(data_, size_ * sizeof(T));
    data_ = nullptr;
    size_ = 0;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace palmdex
