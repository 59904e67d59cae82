// Memory of its own, taken from the host page by page and given back to it whole when freed: a
// growable run of bytes (PageBuffer) and a fixed array (PageArray). The build keeps the files it
// exports ahead and the sort's large arrays in such memory: memory from the C library's heap often
// stays with the process after it is freed (kept for later requests in a pool per thread, or
// scattered among other allocations), so the process would grow with every file and every
// thread; page memory leaves the process when it is freed.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

namespace palmdex {

// Host part (posix/ or win32/): `size` (> 0) bytes of zeroed pages, aligned for any type, null
// when the host has none to give; and their return.
void* take_pages(std::size_t size);
void give_pages(void* pages, std::size_t size) noexcept;

class PageBuffer {
 public:
  PageBuffer() = default;
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;
  PageBuffer(PageBuffer&& other) noexcept { swap(other); }
  PageBuffer& operator=(PageBuffer&& other) noexcept {
    PageBuffer taken(std::move(other));
    swap(taken);
    return *this;
  }
  ~PageBuffer() { release(); }

  unsigned char* data() { return bytes_; }
  const unsigned char* data() const { return bytes_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes_), size_}; }

  // Appends `count` bytes; grows (at least doubling) when they do not fit. Throws std::bad_alloc
  // when the host gives no more memory.
  void append(const void* bytes, std::size_t count) {
    if (count > capacity_ - size_) grow(size_ + count);
    std::memcpy(bytes_ + size_, bytes, count);
    size_ += count;
  }

  // Makes the buffer `size` bytes long, growing it when they do not fit; bytes beyond the old
  // size hold whatever the memory held (zero when it is new). Throws std::bad_alloc as append.
  void resize(std::size_t size) {
    if (size > capacity_) grow(size);
    size_ = size;
  }

  // Forgets the bytes and keeps the memory.
  void clear() { size_ = 0; }

  // Gives the memory back to the host.
  void release() noexcept {
    if (bytes_ != nullptr) give_pages(bytes_, capacity_);
    bytes_ = nullptr;
    size_ = capacity_ = 0;
  }

 private:
  static constexpr std::size_t kFirstCapacity = std::size_t{64} << 10;

  void grow(std::size_t needed) {
    std::size_t capacity = capacity_ == 0 ? kFirstCapacity : capacity_ * 2;
    while (capacity < needed) capacity *= 2;
    auto* bytes = static_cast<unsigned char*>(take_pages(capacity));
    if (bytes == nullptr) throw std::bad_alloc();
    if (size_ > 0) std::memcpy(bytes, bytes_, size_);
    const std::size_t size = size_;
    release();
    bytes_ = bytes;
    size_ = size;
    capacity_ = capacity;
  }

  void swap(PageBuffer& other) noexcept {
    std::swap(bytes_, other.bytes_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  unsigned char* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A fixed number of zero-filled elements of a trivial type, in pages of their own (the sort's
// large arrays: the C library would keep what each of its threads frees, in a pool per thread,
// and those pools would add up beyond the memory the sort is allowed).
template <typename T>
class PageArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  PageArray() = default;
  // Throws std::bad_alloc when the host has no memory for it.
  explicit PageArray(std::size_t size) : size_(size) {
    if (size == 0) return;
    data_ = static_cast<T*>(take_pages(size * sizeof(T)));
    if (data_ == nullptr) throw std::bad_alloc();
  }
  PageArray(PageArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  PageArray& operator=(PageArray&& other) noexcept {
    if (this != &other) {
      release();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  PageArray(const PageArray&) = delete;
  PageArray& operator=(const PageArray&) = delete;
  ~PageArray() { release(); }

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
    if (data_ != nullptr) give_pages(data_, size_ * sizeof(T));
    data_ = nullptr;
    size_ = 0;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace palmdex
