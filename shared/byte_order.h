// Little-endian numbers in file bytes: the one place where bytes become numbers and back.
//
// The bounded readers take the bytes as a span and an offset and give std::nullopt when the value
// does not lie wholly inside; the unbounded ones take a pointer whose bytes the caller has
// checked (a fixed-size header read whole, an entry of a buffer of whole entries).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace palmdex {

inline std::uint16_t read_u16le(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t read_u24le(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
}
inline std::uint32_t read_u32le(const unsigned char* p) {
  return read_u24le(p) | std::uint32_t{p[3]} << 24;
}
inline void write_u32le(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

inline bool holds(std::span<const unsigned char> bytes, std::size_t at, std::size_t size) {
  return at <= bytes.size() && bytes.size() - at >= size;
}
inline std::optional<std::uint8_t> read_u8(std::span<const unsigned char> bytes, std::size_t at) {
  if (!holds(bytes, at, 1)) return std::nullopt;
  return bytes[at];
}
inline std::optional<std::uint16_t> read_u16le(std::span<const unsigned char> bytes,
                                               std::size_t at) {
  if (!holds(bytes, at, 2)) return std::nullopt;
  return read_u16le(bytes.data() + at);
}
inline std::optional<std::uint32_t> read_u32le(std::span<const unsigned char> bytes,
                                               std::size_t at) {
  if (!holds(bytes, at, 4)) return std::nullopt;
  return read_u32le(bytes.data() + at);
}

}  // namespace palmdex
