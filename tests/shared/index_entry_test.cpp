// The 26-byte index entry: its layout, written and read back.
#include <gtest/gtest.h>

#include "shared/index_entry.h"

namespace palmdex {
namespace {

TEST(IndexEntry, EncodesAndDecodesTwentySixBytes) {
  IndexEntry entry;
  entry.word.fill(' ');
  entry.word[0] = 'Z';
  entry.block_offset = 0x01020304;
  entry.word_offset = 0xA0B0C0D0;
  auto bytes = encode_entry(entry);
  EXPECT_EQ(bytes[18], 0x04);
  EXPECT_EQ(bytes[25], 0xA0);
  IndexEntry back = decode_entry(bytes);
  EXPECT_EQ(back.word, entry.word);
  EXPECT_EQ(back.block_offset, entry.block_offset);
  EXPECT_EQ(back.word_offset, entry.word_offset);
}

}  // namespace
}  // namespace palmdex
