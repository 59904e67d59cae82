// Image files (PBM, PNG) and key names.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "palmtop/host/framebuffer.h"
#include "palmtop/host/key_names.h"

namespace palmdex {
namespace {

// Checks the picture files and key names by writing or parsing and comparing with values worked
// out here. The PBM test makes a round trip through a file in the current directory. The PNG test
// takes the encoded bytes apart with be32, its own CRC-32 and its own Adler-32, then compares the
// pixels with the picture from sample_picture. That helper sets a pixel where x - y is a multiple
// of 5, so neighbouring rows differ and a row shifted by one shows. The key tests feed names and
// whole scripts to the parser.
Framebuffer sample_picture(int width, int height) {
  Framebuffer p(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.set(x, y, (x * 7 + y * 3) % 5 == 0);
  return p;
}

// Reads a big-endian number, as PNG and zlib store them. Each high byte is widened before its
// shift, since a byte of 80h or more moved up 24 places would not fit an int. The caller makes
// sure that at + 3 lies inside the data.
std::uint32_t be32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return std::uint32_t{d[at]} << 24 | std::uint32_t{d[at + 1]} << 16 |
         std::uint32_t{d[at + 2]} << 8 | d[at + 3];
}

TEST(Pbm, WritesAndReadsBackAnyWidth) {
  // In rows of packed bits 8 and 640 fill whole bytes, while 1 and 13 leave a part-filled last
  // byte: 13 pixels take two bytes with 3 bits over.
  for (const int width : {1, 8, 13, 640}) {
    const Framebuffer p = sample_picture(width, 5);
    ASSERT_TRUE(write_pbm(p, "p.pbm"));
    const auto back = read_pbm("p.pbm");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, p) << width;
  }
  std::FILE* f = std::fopen("bad.pbm", "wb");
  // A well-formed picture in PBM's plain-text variant, which the reader refuses.
  std::fputs("P1\n2 2\n0 1 1 0\n", f);
  std::fclose(f);
  EXPECT_FALSE(read_pbm("bad.pbm"));
  EXPECT_FALSE(read_pbm("missing.pbm"));
}

// Decodes what encode_png writes (stored blocks only) and checks every checksum on the way.
TEST(Png, ChunksChecksumsAndPixelsAreRight) {
  const Framebuffer p = sample_picture(300, 250);  // more than one stored block of data
  const int scale = 2;
  const std::vector<std::uint8_t> png = encode_png(p, scale);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");

  std::vector<std::uint8_t> zlib;
  std::size_t pos = 8;
  int width = 0, height = 0;
  // A chunk is length, type, data and CRC: 12 bytes around the data.
  while (pos + 12 <= png.size()) {
    const std::uint32_t length = be32(png, pos);
    const std::string type(png.begin() + static_cast<long>(pos) + 4,
                           png.begin() + static_cast<long>(pos) + 8);
    // CRC-32 over type and data, computed bit by bit here.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = pos + 4; i < pos + 8 + length; ++i) {
      crc ^= png[i];
      for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    EXPECT_EQ(~crc, be32(png, pos + 8 + length)) << type;
    if (type == "IHDR") {
      // The IHDR data starts at pos + 8: width, height, then bit depth at offset 8 and colour type
      // at offset 9.
      width = static_cast<int>(be32(png, pos + 8));
      height = static_cast<int>(be32(png, pos + 12));
      EXPECT_EQ(png[pos + 16], 1);  // bit depth
      EXPECT_EQ(png[pos + 17], 0);  // greyscale
    }
    if (type == "IDAT")
      zlib.insert(zlib.end(), png.begin() + static_cast<long>(pos) + 8,
                  png.begin() + static_cast<long>(pos + 8 + length));
    pos += 12 + length;
    if (type == "IEND") break;
  }
  EXPECT_EQ(pos, png.size());
  ASSERT_EQ(width, 600);
  ASSERT_EQ(height, 500);

  std::vector<std::uint8_t> raw;
  // Skips the two-byte zlib header.
  std::size_t z = 2;
  for (bool last = false; !last;) {
    ASSERT_LT(z + 5, zlib.size());
    last = zlib[z] & 1;
    // A stored block starts with a flag byte whose low bit marks the last block, then its length,
    // low byte first, and the length's complement: 1234h is followed by EDCBh.
    const std::size_t n = zlib[z + 1] | zlib[z + 2] << 8;
    ASSERT_EQ(n ^ 0xFFFF, static_cast<std::size_t>(zlib[z + 3] | zlib[z + 4] << 8));
    raw.insert(raw.end(), zlib.begin() + static_cast<long>(z) + 5,
               zlib.begin() + static_cast<long>(z + 5 + n));
    z += 5 + n;
  }
  // Adler-32 over the unpacked bytes; zlib keeps it big-endian right after the last block, where z
  // now stands.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  EXPECT_EQ(be32(zlib, z), b << 16 | a);

  // One filter byte precedes each packed row: 600 pixels give 75 + 1 = 76 bytes, 38000 for 500
  // rows.
  const std::size_t stride = (static_cast<std::size_t>(width) + 7) / 8 + 1;
  ASSERT_EQ(raw.size(), stride * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    ASSERT_EQ(raw[static_cast<std::size_t>(y) * stride], 0);
    for (int x = 0; x < width; ++x) {
      // The leftmost pixel is the high bit: x = 10 is in byte 1, shifted down by 5.
      const bool white =
          (raw[static_cast<std::size_t>(y) * stride + 1 + static_cast<std::size_t>(x / 8)] >>
           (7 - x % 8)) &
          1;
      // A 1 is white in the PNG but a set pixel is black in the framebuffer, hence the negation.
      ASSERT_EQ(white, !p.get(x / scale, y / scale)) << x << "," << y;
    }
  }
}

TEST(KeyNames, GiveThePalmtopsCharacterAndKeyCode) {
  struct Case {
    const char* name;
    std::uint8_t character, key_code;
  };
  const Case cases[] = {
      {"Esc", 0x1B, 0x01},
      {"Backspace", 0x08, 0x0E},
      {"Tab", 0x09, 0x0F},
      {"Enter", 0x0D, 0x1C},
      {"Space", 0x20, 0x39},
      {"F1", 0x00, 0x3B},
      {"F5", 0x00, 0x3F},
      {"F10", 0x00, 0x44},
      {"Home", 0x00, 0x47},
      {"Up", 0x00, 0x48},
      {"PgUp", 0x00, 0x49},
      {"Left", 0x00, 0x4B},
      {"Right", 0x00, 0x4D},
      {"End", 0x00, 0x4F},
      {"Down", 0x00, 0x50},
      {"PgDn", 0x00, 0x51},
      {"Del", 0x00, 0x53},
      {"enter", 0x0D, 0x1C},
      {"f3", 0x00, 0x3D},
      {"a", 'a', 0x1E},
      {"A", 'A', 0x1E},
      {"k", 'k', 0x25},
      {"y", 'y', 0x15},
      {"1", '1', 0x02},
      {"0", '0', 0x0B},
      {"!", '!', 0x02},
      {",", ',', 0x33},
      {"/", '/', 0x35},
      {"-", '-', 0x0C},
      {"'", '\'', 0x28},
      {"\\", '\\', 0x2B},
      {"`", '`', 0x29},
      {"m", 'm', 0x32},
      // Characters of code page 850's upper half, given in UTF-8: their byte, key code 0.
      {"Ä", 0x8E, 0x00},
      {"ü", 0x81, 0x00},
      {"é", 0x82, 0x00},
      {"£", 0x9C, 0x00},
  };
  for (const Case& c : cases) {
    const auto key = key_from_name(c.name);
    ASSERT_TRUE(key) << c.name;
    EXPECT_EQ(*key, (Key{c.character, c.key_code})) << c.name;
  }
  // Numbers outside F1 to F10 or with a leading zero, a character the code page lacks, two
  // characters at once and a cut-off UTF-8 sequence all give no key.
  for (const char* unknown : {"F0", "F11", "F01", "Foo", "", "€", "ÄÖ", "\xC3"})
    EXPECT_FALSE(key_from_name(unknown)) << unknown;
}

TEST(KeyNames, ScriptsSplitOnBlanksAndNameTheUnknownKey) {
  const KeyScript s = parse_key_script("  k e\ty  F3 ");
  EXPECT_EQ(s.error, "");
  EXPECT_EQ(s.keys, (std::vector<Key>{{'k', 0x25}, {'e', 0x12}, {'y', 0x15}, {0, 0x3D}}));
  const KeyScript bad = parse_key_script("k Foo F3");
  EXPECT_EQ(bad.error, "unknown key name: Foo");
  // One bad name discards the keys before it too, so no half script is played.
  EXPECT_TRUE(bad.keys.empty());
  // In plain text the blank is a key of its own, unlike in a script.
  EXPECT_EQ(keys_for_text("Ab 1").size(), 4u);
}

}  // namespace
}  // namespace palmdex
