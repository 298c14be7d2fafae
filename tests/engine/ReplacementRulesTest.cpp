// Character replacement rules. Non-ASCII test data is written as escapes so
// that no editor or tool can normalize it.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/RegEx.h"
#include "engine/Utf8.h"
#include "engine/rules/Rules.h"
#include "engine/rules/ShiftJisSet.h"

namespace {

using Rule = std::string (*)(std::string_view);

// One input and the exact output a rule must give for it; a case that must pass through untouched
// has `expected` equal to `input`.
struct Case {
  std::string input;
  std::string expected;
};

// Every case is checked with EXPECT rather than ASSERT, so one mismatch does not hide the rest,
// and each failure names the input that caused it.
void ExpectCases(Rule rule, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(rule(c.input), c.expected) << "input: " << c.input;
  }
}

TEST(ReplaceShiftJISExternalCharacters, RepairsGarbledRow13AndDingbatDigits) {
  ExpectCases(rules::Replace_ShiftJIS_ExternalCharacters,
              {
                  {"\u3230\u4F1A\u8B70.txt", "\u2460\u4F1A\u8B70.txt"},  // ㈰会議 -> ①会議
                  {"\u3231", "\u246D"},                                  // ㈱ -> ⑭
                  {"\u3240", "\u2467"},                                  // ㉀ -> ⑧
                  {"\u3243", "\u246A"},                                  // ㉃ -> ⑪
                  {"\u3235\u3238", "\u2160\u2164"},                      // ㈵㈸ -> ⅠⅤ
                  {"\u2780", "\u2460"},                                  // ➀ -> ①
                  {"\u2789", "\u2469"},                                  // ➉ -> ⑩
                  {"\u278A", "\u2776"},                                  // ➊ -> ❶
                  {"\u2793", "\u277F"},                                  // ➓ -> ❿
                  {"a\u3230b\u2780c\u278Ad", "a\u2460b\u2460c\u2776d"},
                  {"\u2460", "\u2460"},  // ① is already right
                  {"\u3220", "\u3220"},  // ㈠ is no row-13 stand-in
                  {"\u3241", "\u3241"},  // ㉁ lies among the stand-ins but is none
                  {"\u2776\u2794", "\u2776\u2794"},
                  {"plain.txt", "plain.txt"},
              });
}

TEST(ReplaceShiftJISExternalCharacters, Cp932TableAloneLeavesDingbatsAlone) {
  EXPECT_EQ(rules::Replace_CP932("\u3230\u2780"), "\u2460\u2780");
  EXPECT_EQ(rules::Replace_RoundNumbers("\u3230\u2780"), "\u3230\u2460");
}

// The yen sign U+00A5 counts as forbidden along with the ASCII set. Full-width look-alikes and
// other Latin-1 symbols are outside the set and pass through.
TEST(ReplaceWindowsInvalidCharacters, ReplacesEachForbiddenCharacter) {
  ExpectCases(rules::Replace_WindowsInvalidCharacters,
              {
                  {"a/b:c*.txt", "a_b_c_.txt"},
                  {"\u00A5100.txt", "_100.txt"},
                  {"What?.doc", "What_.doc"},
                  {"\uFF0F\uFF1F", "\uFF0F\uFF1F"},  // full-width ／ and ？ stay
                  {"\u00A2\u00A6caf\u00E9", "\u00A2\u00A6caf\u00E9"},
                  {"plain name.txt", "plain name.txt"},
              });
  // Each forbidden character stands alone between two letters, so every one has to be matched by
  // itself; one found only as part of a larger case would not count.
  for (std::string bad : {"/", "\\", "\u00A5", "<", ">", "?", "\"", "|", ":", "*"}) {
    EXPECT_EQ(rules::Replace_WindowsInvalidCharacters("a" + bad + "b"), "a_b") << "char: " << bad;
  }
}

// The cases hit both ends of each private use area: E000 to F8FF, F0000 to FFFFD and 100000 to
// 10FFFD. The unchanged neighbours D7FF, F900, FFFD, EFFFF, FFFFE and 10FFFF lie just outside
// those areas.
TEST(ReplacePUA, ReplacesEachPrivateUseCharacter) {
  ExpectCases(rules::Replace_PUA,
              {
                  {"\uE000x", "_x"},
                  {"\U000F0000", "_"},
                  {"a\uEFFFb", "a_b"},
                  {"a\uF000b", "a_b"},
                  {"a\uF8FFb", "a_b"},
                  {"a\U000FFFFDb", "a_b"},
                  {"a\U00100000b", "a_b"},
                  {"a\U0010FFFDb", "a_b"},
                  {"\uD7FF\uF900\uFFFD", "\uD7FF\uF900\uFFFD"},
                  {"\U000EFFFF\U000FFFFE\U0010FFFF", "\U000EFFFF\U000FFFFE\U0010FFFF"},
                  {"\uFF21\u65E5\u672C", "\uFF21\u65E5\u672C"},
              });
}

// A supplementary character takes four UTF-8 bytes but still becomes one underscore; for example,
// "\U0001F600.png" gives "_.png". U+FFFF, the last BMP code point, stays.
TEST(ReplaceOutsideBMP, OneUnderscorePerCodePoint) {
  ExpectCases(rules::Replace_OutsideBMP, {
                                             {"\U0001F600.png", "_.png"},
                                             {"\U00020BB7\u91CE\u5BB6", "_\u91CE\u5BB6"},
                                             {"\U00010000\U0010FFFF", "__"},
                                             {"\uFFFF\uFFFD", "\uFFFF\uFFFD"},
                                         });
}

// A run that mixes kinds of blank (space, ideographic space, tab, no-break space) still collapses
// to a single underscore. Runs at the start and end are replaced, not trimmed.
TEST(ReplaceSpacesWithUnderscores, EachRunOfBlanksBecomesOneUnderscore) {
  ExpectCases(rules::Replace_SpacesWithUnderscores,
              {
                  {"my  file.txt", "my_file.txt"},
                  {"a\u3000b", "a_b"},
                  {" a ", "_a_"},
                  {"a \u3000\t\u00A0b", "a_b"},
                  {"\u65E5\u672C\u8A9E.txt", "\u65E5\u672C\u8A9E.txt"},
              });
}

// One blank at a time, so that each kind must be found on its own.
TEST(ReplaceSpacesWithUnderscores, EveryMemberOfTheBlankClass) {
  // NUL is built with std::string(1, '\0') because turning the literal "\0" into a std::string
  // stops at the NUL and would give an empty string.
  const std::vector<std::string> blanks = {std::string(1, '\0'),
                                           "\t",
                                           "\n",
                                           "\x1F",
                                           " ",
                                           "\x7F",
                                           "\xC2\x80",
                                           "\xC2\x85",
                                           "\xC2\x9F",
                                           "\u00A0",
                                           "\u00AD",
                                           "\u2000",
                                           "\u200B",
                                           "\u200D",
                                           "\u2028",
                                           "\u2029",
                                           "\u2060",
                                           "\u3000",
                                           "\uFEFF"};
  // Every member of the class, placed between two letters, must give exactly "a_b".
  for (const std::string& blank : blanks) {
    EXPECT_EQ(rules::Replace_SpacesWithUnderscores("a" + blank + "b"), "a_b") << "blank: " << blank;
  }
  // These characters border the class ranges (U+00A1, U+00AE, U+200E, U+2061, U+FEFE) or are
  // spaces and marks the class leaves out. Each must come back unchanged.
  const std::vector<std::string> others = {"!",      "\u00A1", "\u00AE", "\u200E", "\u2010",
                                           "\u202F", "\u205F", "\u2061", "\u3001", "\uFEFE"};
  for (const std::string& other : others) {
    EXPECT_EQ(rules::Replace_SpacesWithUnderscores("a" + other + "b"), "a" + other + "b");
  }
}

// The rule replaces runs directly; its pattern is the reference, with every
// BMP character alone, inside and next to runs of blanks, and by a line break.
TEST(ReplaceSpacesWithUnderscores, AgreesWithItsPatternAroundEveryBmpCharacter) {
  // This is the same set tested one by one above. The trailing + makes a whole run one match, and
  // so one underscore.
  const std::string pattern =
      R"([\x{0000}-\x{0020}\x{007F}-\x{009F}\x{00A0}\x{00AD}\x{2000}-\x{200D}\x{2028})"
      R"(\x{2029}\x{2060}\x{3000}\x{FEFF}]+)";
  // Surrogate code points are skipped because they have no valid UTF-8 form, which leaves 63488
  // BMP code points.
  for (char32_t cp = 0; cp <= 0xFFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string c = Utf8::Encode(cp);
    // Four settings for each code point: alone, before a blank run, doubled between blanks, and
    // after a line break. If c is itself a blank, "a" + c + " b" holds one run and gives "a_b".
    // ASSERT stops at the first disagreement instead of reporting thousands.
    for (const std::string& name : {c, "a" + c + " b", " " + c + c + "\u3000", "x\n" + c}) {
      ASSERT_EQ(rules::Replace_SpacesWithUnderscores(name),
                RegExMBSGeneral::RegExMBS_ReplaceAll(name, pattern, "_", false))
          << "U+" << std::hex << static_cast<std::uint32_t>(cp);
    }
  }
}

TEST(ReplaceOutsideBMP, AgreesWithItsPatternOnEveryPlane) {
  // A step of 0xFFF is smaller than a plane, so every plane is sampled. The second step, cp =
  // 0xFFFF, puts U+FFFF next to U+10000, so the BMP edge itself is compared. The last cp is
  // 0x10FEFF, so cp + 1 never passes U+10FFFF.
  for (char32_t cp = 0xF000; cp <= 0x10FFFF; cp += 0xFFF) {
    // The U+3042 between the two samples checks that a BMP character survives between two replaced
    // ones.
    const std::string name = "a" + Utf8::Encode(cp) + "\u3042" + Utf8::Encode(cp + 1) + "b";
    EXPECT_EQ(rules::Replace_OutsideBMP(name),
              RegExMBSGeneral::RegExMBS_ReplaceAll(name, "[^\\x{0000}-\\x{FFFF}]", "_", false))
        << "U+" << std::hex << static_cast<std::uint32_t>(cp);
  }
}

// ASCII bytes keep their ASCII meaning, so anything mapped onto 0x5C or 0x7E in other tables goes.
// CP932-only characters are replaced, while JIS characters such as 〜 and half-width katakana stay.
TEST(ReplaceNonShiftJIS, KeepsExactlyPlainShiftJIS) {
  ExpectCases(rules::Replace_NonShiftJIS,
              {
                  {"Caf\u00E9.txt", "Caf_.txt"},
                  {"\u65E5\u672C\u8A9E.txt", "\u65E5\u672C\u8A9E.txt"},
                  {"\U0001F600", "_"},
                  {"a\\b~c", "a\\b~c"},    // ASCII bytes are read as ASCII
                  {"\u00A5\u203E", "__"},  // ¥ and ‾ sit on those bytes, so they go
                  {"\u2460\u9AD9", "__"},  // NEC row 13 ①, IBM kanji 髙
                  {"\uFF5E\uFFE2", "__"},  // ～ and ￢ (which comes back as ¬)
                  {"\u301C\uFF71\u2605", "\u301C\uFF71\u2605"},  // 〜, ｱ, ★
                  {"\u3042\u30A2\u4E9C\u7199", "\u3042\u30A2\u4E9C\u7199"},
              });
}

// The set is queried by code point. It holds NUL and 0x5C as ASCII and runs up through the
// half-width katakana, but excludes the yen sign, CP932's Roman numerals and anything above the
// BMP.
TEST(ReplaceNonShiftJIS, SetHoldsTheJisTablesWithoutCp932Extensions) {
  ASSERT_TRUE(rules::ShiftJisSet::Available());
  EXPECT_EQ(rules::ShiftJisSet::Count(), 7070u);
  EXPECT_TRUE(rules::ShiftJisSet::Contains(0x0000));
  EXPECT_TRUE(rules::ShiftJisSet::Contains(0x005C));
  EXPECT_TRUE(rules::ShiftJisSet::Contains(0xFF9F));  // last half-width katakana
  EXPECT_FALSE(rules::ShiftJisSet::Contains(0x00A5));
  EXPECT_FALSE(rules::ShiftJisSet::Contains(0x2160));  // Ⅰ is a CP932 extension
  EXPECT_FALSE(rules::ShiftJisSet::Contains(0x20BB7));
}

// The set stops at U+FFFF and the ASCII rule is a range check; both rest on
// what the converters do, so check that directly.
class ConverterFacts : public ::testing::Test {
 protected:
  // Encodes cp's UTF-8 into `charset` and decodes the result back; the answer is true only when
  // the bytes come back identical. A failed encode gives "", so the decode is skipped, and the
  // empty result then differs from the non-empty UTF-8.
  static bool RoundTrips(const char* charset, char32_t cp) {
    iconv_t enc = iconv_open(charset, "UTF-8");
    iconv_t dec = iconv_open("UTF-8", charset);
    // A converter that cannot be opened is recorded as a failure.
    EXPECT_NE(enc, reinterpret_cast<iconv_t>(-1));
    EXPECT_NE(dec, reinterpret_cast<iconv_t>(-1));
    const std::string utf8 = Utf8::Encode(cp);
    const std::string encoded = Convert(enc, utf8);
    const std::string decoded = encoded.empty() ? std::string() : Convert(dec, encoded);
    iconv_close(enc);
    iconv_close(dec);
    return decoded == utf8;
  }

  // Makes one iconv call into a 32-byte stack buffer and returns only the bytes written (op -
  // buffer). Any error return, such as a character the charset lacks, becomes "".
  static std::string Convert(iconv_t cd, const std::string& in) {
    char buffer[32];
    // The const_cast is needed because POSIX iconv declares its input pointer as char**.
    char* ip = const_cast<char*>(in.data());
    std::size_t il = in.size();
    char* op = buffer;
    std::size_t ol = sizeof buffer;
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) return {};
    return std::string(buffer, static_cast<std::size_t>(op - buffer));
  }
};

// The samples cover several supplementary planes, including plane 14 and both private use planes.
// The BMP kanji afterwards must survive, which shows the converter works at all.
TEST_F(ConverterFacts, NoSupplementaryCharacterSurvivesShiftJIS) {
  for (char32_t cp : {0x10000u, 0x1F600u, 0x20BB7u, 0x2F800u, 0xE0041u, 0xF0000u, 0x10FFFFu}) {
    EXPECT_FALSE(RoundTrips("SHIFT_JIS", cp)) << std::hex << static_cast<unsigned>(cp);
  }
  EXPECT_TRUE(RoundTrips("SHIFT_JIS", 0x4E9C));
}

// Code points up to 0x7F survive the trip through ASCII, and every sample from 0x80 upward fails.
// This supports a plain range check.
TEST_F(ConverterFacts, AsciiRoundTripIsExactlyTheFirst128) {
  for (char32_t cp : {0x00u, 0x41u, 0x7Fu}) EXPECT_TRUE(RoundTrips("ASCII", cp));
  for (char32_t cp : {0x80u, 0xA0u, 0xE9u, 0xFF21u, 0x1F600u}) {
    EXPECT_FALSE(RoundTrips("ASCII", cp)) << std::hex << static_cast<unsigned>(cp);
  }
}

TEST(ReplaceNonASCII, EveryNonAsciiCodePointBecomesOneUnderscore) {
  ExpectCases(rules::Replace_NonASCII, {
                                           {"Caf\u00E9.txt", "Caf_.txt"},
                                           {"\u65E5\u672C", "__"},
                                           {"\U0001F600x", "_x"},
                                           {"plain\t~name.txt", "plain\t~name.txt"},
                                       });
}

// Every rule with the Rule signature. The shared tests below apply to each of them.
const std::vector<Rule> kAllRules = {
    rules::Replace_CP932,
    rules::Replace_ShiftJIS_ExternalCharacters,
    rules::Replace_WindowsInvalidCharacters,
    rules::Replace_PUA,
    rules::Replace_SpacesWithUnderscores,
    rules::Replace_OutsideBMP,
    rules::Replace_NonShiftJIS,
    rules::Replace_NonASCII,
};

// Empty input must give empty output from every rule.
TEST(ReplacementRules, EmptyStaysEmpty) {
  for (Rule rule : kAllRules) EXPECT_EQ(rule(""), "");
}

// Each input holds bytes that make some rule look closer before it notices
// the text is not UTF-8.
TEST(ReplacementRules, InvalidUtf8ComesBackUnchanged) {
  // Each rule must return these inputs byte for byte, never half-replaced. For example, "a/b \xFF"
  // must not become "a_b \xFF".
  const std::vector<std::string> inputs = {
      "a/b \xFF",              // stray byte after a slash and a space
      "caf\xE9 ?",             // Latin-1
      "\xC0\xAF",              // overlong slash
      "\xC2",                  // truncated two-byte lead
      "\xC2\xA5\xC2",          // yen, then truncated
      "\xE3\x88\xB0\xFF",      // a row-13 stand-in, then garbage
      "\xE2\x9E\x80\xE2\x9E",  // dingbat digit, then truncated
      "\xEE\x80\x80\x80",      // private use with an extra continuation
      "\xF0\x9F\x98",          // truncated emoji
      "\xED\xA0\x80 x",        // surrogate
      "\xF4\x90\x80\x80",      // above U+10FFFF
      "\xE3\x80\x80\xE3\x80",  // ideographic space, then truncated
  };
  for (Rule rule : kAllRules) {
    for (const std::string& input : inputs) EXPECT_EQ(rule(input), input);
  }
}

}  // namespace
