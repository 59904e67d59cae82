// A one-bit picture (the palmtop's 640 x 200 screen, or a part of it) and its image files:
// PBM (P4, for exact comparison in tests) and PNG (one-bit greyscale, for people to look at).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "palmtop/face/services.h"

namespace palmdex {

class Framebuffer {
 public:
  // A white picture of width x height pixels (the whole screen by default).
  explicit Framebuffer(int width = kScreenWidth, int height = kScreenHeight);

  int width() const { return width_; }
  int height() const { return height_; }
  // True when (x, y) is set (black). Outside the picture: false.
  bool get(int x, int y) const;
  // Sets (x, y) to `on`. Outside the picture: nothing happens.
  void set(int x, int y, bool on);
  void clear();
  // The part (x, y)-(x + width - 1, y + height - 1); pixels outside this picture come out white.
  Framebuffer crop(int x, int y, int width, int height) const;

  // The first pixel (scanning rows top down, each left to right) where two pictures of the same
  // size differ; nullopt when they are equal. Pictures of different sizes differ at (0, 0).
  std::optional<std::pair<int, int>> first_difference(const Framebuffer& other) const;
  friend bool operator==(const Framebuffer& a, const Framebuffer& b) {
    return a.width_ == b.width_ && a.height_ == b.height_ && a.pixels_ == b.pixels_;
  }

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;  // one byte per pixel, 0 or 1
};

// Writes `picture` as a binary PBM (P4: set pixels are 1). Returns false when the file cannot be
// written.
bool write_pbm(const Framebuffer& picture, const std::filesystem::path& path);
// Reads a binary PBM written by write_pbm (comments allowed in the header). nullopt when the file
// is missing or not a P4 image.
std::optional<Framebuffer> read_pbm(const std::filesystem::path& path);

// The PNG file of `picture`: one-bit greyscale (set pixels dark), scaled up by `scale` (1 or more)
// in both directions. Stored (uncompressed) deflate blocks, so no compression library is needed.
std::vector<std::uint8_t> encode_png(const Framebuffer& picture, int scale = 1);
// Writes encode_png(picture, scale) to `path`. Returns false when the file cannot be written.
bool write_png(const Framebuffer& picture, const std::filesystem::path& path, int scale = 1);

// Writes a screenshot as PBM or PNG according to the extension of `path` (".pbm", else PNG).
bool write_screenshot(const Framebuffer& picture, const std::filesystem::path& path);

}  // namespace palmdex
