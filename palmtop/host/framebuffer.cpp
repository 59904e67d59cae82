/*
 * Holds a one-bit picture as one byte per pixel, row by row, and converts it to PBM and PNG files
 * and from PBM back. The file code reaches pixels through get and set, whose bounds checks make
 * outside pixels read as off and drop writes to them. A PNG is built whole in memory, from rows to
 * deflate blocks to checksummed chunks, before its file is opened.
 */
#include "palmtop/host/framebuffer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string>

#include "shared/file.h"

namespace palmdex {

// pixels_ is sized from the clamped members, not the arguments, so width_ and height_ must be
// declared before it. A negative size gives an empty picture.
Framebuffer::Framebuffer(int width, int height)
    : width_(width < 0 ? 0 : width),
      height_(height < 0 ? 0 : height),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0) {}

bool Framebuffer::get(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                 static_cast<std::size_t>(x)] != 0;
}

void Framebuffer::set(int x, int y, bool on) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
          static_cast<std::size_t>(x)] = on ? 1 : 0;
}

void Framebuffer::clear() { std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0}); }

// The area may reach past the picture; what lies outside comes out as off.
Framebuffer Framebuffer::crop(int x, int y, int width, int height) const {
  Framebuffer part(width, height);
  for (int row = 0; row < part.height(); ++row)
    for (int col = 0; col < part.width(); ++col) part.set(col, row, get(x + col, y + row));
  return part;
}

// Scans row by row, so the answer is the topmost difference and the leftmost in that row. Pictures
// of different sizes report (0,0) without a pixel being compared.
std::optional<std::pair<int, int>> Framebuffer::first_difference(const Framebuffer& other) const {
  if (width_ != other.width_ || height_ != other.height_) return std::pair{0, 0};
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      if (get(x, y) != other.get(x, y)) return std::pair{x, y};
  return std::nullopt;
}

// ---- PBM (P4): "P4\n<width> <height>\n", then rows of (width + 7) / 8 bytes, bit 7 the leftmost
// pixel, 1 black.

bool write_pbm(const Framebuffer& picture, const std::filesystem::path& path) {
  File file = open_file(path, "wb");
  if (!file) return false;
  const std::string header =
      "P4\n" + std::to_string(picture.width()) + " " + std::to_string(picture.height()) + "\n";
  bool ok = std::fwrite(header.data(), 1, header.size(), file.get()) == header.size();
  std::vector<std::uint8_t> row(static_cast<std::size_t>((picture.width() + 7) / 8));
  for (int y = 0; y < picture.height() && ok; ++y) {
    // The row buffer is reused and bits are only ORed in, so the previous row must be cleared.
    std::fill(row.begin(), row.end(), std::uint8_t{0});
    for (int x = 0; x < picture.width(); ++x)
      if (picture.get(x, y))
        row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    ok = std::fwrite(row.data(), 1, row.size(), file.get()) == row.size();
  }
  // Closing can fail while flushing buffered data, so its result counts too. It stands first in
  // the expression so that the file is closed even after a failed write.
  return std::fclose(file.release()) == 0 && ok;
}

namespace {

// Reads the next header number of a PBM, skipping white space and comments. -1 on failure.
int read_pbm_number(std::FILE* f) {
  int c = std::fgetc(f);
  for (;;) {
    while (c != EOF && std::isspace(c)) c = std::fgetc(f);
    // A comment is skipped up to its newline, which the next pass takes as white space, so several
    // comments in a row work.
    if (c != '#') break;
    while (c != EOF && c != '\n') c = std::fgetc(f);
  }
  if (c == EOF || !std::isdigit(c)) return -1;
  long value = 0;
  while (c != EOF && std::isdigit(c)) {
    value = value * 10 + (c - '0');
    // Testing after each digit keeps the value at 1000009 or less, so a long run of digits cannot
    // overflow it.
    if (value > 100000) return -1;
    // This also consumes the byte after the last digit, so after the height the file stands at the
    // first pixel byte.
    c = std::fgetc(f);
  }
  // The single white-space byte after the number is part of the header.
  return static_cast<int>(value);
}

}  // namespace

std::optional<Framebuffer> read_pbm(const std::filesystem::path& path) {
  File file = open_file(path, "rb");
  if (!file) return std::nullopt;
  if (std::fgetc(file.get()) != 'P' || std::fgetc(file.get()) != '4') return std::nullopt;
  const int width = read_pbm_number(file.get());
  const int height = read_pbm_number(file.get());
  if (width < 0 || height < 0) return std::nullopt;
  Framebuffer picture(width, height);
  std::vector<std::uint8_t> row(static_cast<std::size_t>((width + 7) / 8));
  for (int y = 0; y < height; ++y) {
    // A file that ends early is rejected as a whole; bytes after the last row are not looked at.
    if (std::fread(row.data(), 1, row.size(), file.get()) != row.size()) return std::nullopt;
    for (int x = 0; x < width; ++x)
      picture.set(x, y, (row[static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1);
  }
  return picture;
}

// ---- PNG: signature, IHDR (width, height, bit depth 1, colour type 0 greyscale), one IDAT
// holding a zlib stream of stored deflate blocks (at most 65535 bytes each) with its Adler-32,
// IEND. Each chunk: length (big-endian), type, data, CRC-32 of type and data. Each image row is
// a filter byte 0 and the row's bits, bit 7 the leftmost pixel, 1 white (so set pixels are 0).

namespace {

// The inversions at start and end cancel between calls, so passing an earlier result as crc
// continues it over further data. The table is built once, on first use.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void put_u32be(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void put_chunk(std::vector<std::uint8_t>& out, const char* type,
               const std::vector<std::uint8_t>& data) {
  put_u32be(out, static_cast<std::uint32_t>(data.size()));
  // Taken after the length is written, because the CRC covers type and data but not the length.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_u32be(out, crc32(out.data() + start, out.size() - start));
}

}  // namespace

// Enlarges by repeating each pixel scale times both ways; a scale below 1 counts as 1. A 640 x 200
// picture at scale 2 gives 400 rows of 1 + 160 bytes.
std::vector<std::uint8_t> encode_png(const Framebuffer& picture, int scale) {
  if (scale < 1) scale = 1;
  const int width = picture.width() * scale;
  const int height = picture.height() * scale;
  const std::size_t row_bytes = static_cast<std::size_t>((width + 7) / 8);

  std::vector<std::uint8_t> raw;
  raw.reserve((row_bytes + 1) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    const std::size_t start = raw.size();
    raw.resize(start + row_bytes, 0);
    for (int x = 0; x < width; ++x)
      if (!picture.get(x / scale, y / scale))
        raw[start + static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  }

  // The zlib header: deflate with a 32K window. The two bytes read as one number, 30721, must be a
  // multiple of 31.
  std::vector<std::uint8_t> zlib = {0x78, 0x01};
  std::size_t pos = 0;
  // The body runs at least once, so an empty picture still gets the final block that the stream
  // needs. 144600 bytes would split into blocks of 65535, 65535 and 13530.
  do {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
    const bool last = pos + n == raw.size();
    // Bit 0 marks the last block and the zero type bits mean stored. The length and its complement
    // follow, low byte first, unlike the big-endian numbers elsewhere in the PNG.
    zlib.push_back(last ? 1 : 0);
    zlib.push_back(static_cast<std::uint8_t>(n));
    zlib.push_back(static_cast<std::uint8_t>(n >> 8));
    zlib.push_back(static_cast<std::uint8_t>(~n));
    zlib.push_back(static_cast<std::uint8_t>(~n >> 8));
    zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
  } while (pos < raw.size());
  // Adler-32 runs over the uncompressed bytes, not the blocks. The modulus keeps both sums below
  // 65536, so they pack into one 32-bit word.
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put_u32be(zlib, b << 16 | a);

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  put_u32be(ihdr, static_cast<std::uint32_t>(width));
  put_u32be(ihdr, static_cast<std::uint32_t>(height));
  ihdr.insert(ihdr.end(), {1, 0, 0, 0, 0});  // depth 1, greyscale, deflate, filter 0, no interlace
  put_chunk(png, "IHDR", ihdr);
  put_chunk(png, "IDAT", zlib);
  put_chunk(png, "IEND", {});
  return png;
}

bool write_png(const Framebuffer& picture, const std::filesystem::path& path, int scale) {
  const std::vector<std::uint8_t> png = encode_png(picture, scale);
  File file = open_file(path, "wb");
  if (!file) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), file.get()) == png.size();
  return std::fclose(file.release()) == 0 && ok;
}

bool write_screenshot(const Framebuffer& picture, const std::filesystem::path& path) {
  // Only these two spellings select PBM, at original size; any other extension, or none, gives a
  // PNG at double size.
  if (path.extension() == ".pbm" || path.extension() == ".PBM") return write_pbm(picture, path);
  return write_png(picture, path, 2);
}

}  // namespace palmdex
