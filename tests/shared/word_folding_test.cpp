// The folding that the index words and the typed search texts share.
#include "shared/word_folding.h"

#include <gtest/gtest.h>

#include "shared/cp850.h"

namespace palmdex {
namespace {

TEST(WordFolding, ThirtyFiveAccentedLettersBecomePlainCapitals) {
  int folded = 0;
  for (int code = 0; code < 256; ++code) {
    const unsigned char to = fold_character(static_cast<unsigned char>(code));
    if (to == code) continue;
    ++folded;
    EXPECT_GE(code, 0x80) << code;
    EXPECT_TRUE(to >= 'A' && to <= 'Z') << code;
    EXPECT_TRUE(is_folded_letter(static_cast<unsigned char>(code))) << code;
  }
  EXPECT_EQ(folded, 35);
  // Plain lower-case letters pass fold_character unchanged, as the loop shows for the codes below
  // 0x80. Turning key into KEY is therefore the work of search_key, not of the folding.
  EXPECT_FALSE(is_folded_letter('a'));
  EXPECT_FALSE(is_folded_letter(0x9C)) << "the pound sign is no letter";
}

TEST(SearchKey, TypedTextsInEveryCaseGiveTheIndexSpelling) {
  struct Case {
    const char* typed_utf8;
    const char* key;
  } cases[] = {
      {"müller", "MULLER"}, {"MÜLLER", "MULLER"}, {"Müller", "MULLER"}, {"zürich", "ZURICH"},
      {"café", "CAFE"},     {"CAFÉ", "CAFE"},     {"straße", "STRASE"}, {"Ñandú", "NANDU"},
      {"key", "KEY"},       {"k3y", "K3Y"},       {"£", "\x9C"},        {"", ""},
  };
  // The typed text goes to CP850 first, where ß is one byte and folds to one S, so straße gives
  // STRASE and not STRASSE.
  for (const Case& c : cases) {
    EXPECT_EQ(search_key(utf8_to_cp850(c.typed_utf8)), c.key) << c.typed_utf8;
  }
}

TEST(WordBeginsWith, ComparesAsThePrefixSearchDoes) {
  const std::string muller = "MULLER            ";
  EXPECT_TRUE(word_begins_with(muller, "MUL"));
  EXPECT_TRUE(word_begins_with(muller, "mul"));
  EXPECT_TRUE(word_begins_with(muller, "MULLER "));
  EXPECT_FALSE(word_begins_with(muller, "MULLERX"));
  // 0x9A is Ü in CP850. The comparison ignores the case of plain letters but does not fold this
  // accent, so a typed prefix has to go through search_key first.
  EXPECT_FALSE(word_begins_with(muller, "M\x9A"));
  EXPECT_FALSE(word_begins_with("", "A"));
  EXPECT_FALSE(word_begins_with(muller, std::string(19, 'M')));
}

}  // namespace
}  // namespace palmdex
