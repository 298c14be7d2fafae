// Number symbols to numbers. Non-ASCII test data is written as escapes so that
// no editor or tool can normalize it.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/RegEx.h"
#include "engine/Utf8.h"
#include "engine/rules/NumberSymbolTable.h"
#include "engine/rules/Rules.h"

namespace {

using rules::NumberSymbolTable::Entries;

// The set shrinks below the entry count if any code point repeats, and the ordered map counts
// entries per value, so begin and rbegin give the smallest and largest value present.
TEST(NumberSymbolTable, Holds186CharactersIn51Classes) {
  std::set<char32_t> codePoints;
  std::map<int, int> classSizes;
  for (const auto& e : Entries()) {
    codePoints.insert(e.codePoint);
    ++classSizes[e.value];
  }
  EXPECT_EQ(Entries().size(), 186u);
  EXPECT_EQ(codePoints.size(), 186u) << "a code point occurs twice";
  ASSERT_EQ(classSizes.size(), 51u);
  EXPECT_EQ(classSizes.begin()->first, 0);
  EXPECT_EQ(classSizes.rbegin()->first, 50);
  for (const auto& [value, size] : classSizes) {
    // Value 0 has 2 members, 1 to 10 have 11 each, 11 and 12 have 6, 13 to 20 have 4 and 21 to 50
    // have 1. That sums to 2 + 110 + 12 + 32 + 30 = 186, which agrees with the entry count checked
    // above.
    const int expected = value == 0 ? 2 : value <= 10 ? 11 : value <= 12 ? 6 : value <= 20 ? 4 : 1;
    EXPECT_EQ(size, expected) << "value " << value;
  }
}

TEST(NumberSymbolTable, KnownEntries) {
  std::map<char32_t, int> value;
  // If a code point repeated, the later entry would win here; the previous test rules that out.
  for (const auto& e : Entries()) value[e.codePoint] = e.value;
  const std::vector<std::pair<char32_t, int>> known = {
      {0x24EA, 0},  {0x24FF, 0},  {0x2460, 1},  {0x2473, 20}, {0x3251, 21}, {0x325F, 35},
      {0x32B1, 36}, {0x32BF, 50}, {0x2487, 20}, {0x2488, 1},  {0x24EB, 11}, {0x24FE, 10},
      {0x2776, 1},  {0x2793, 10}, {0x3220, 1},  {0x3289, 10}, {0x216B, 12}, {0x2170, 1},
  };
  // ASSERT stops at a missing code point, because value[cp] on an absent key would insert 0 and
  // report a misleading second failure.
  for (const auto& [cp, v] : known) {
    ASSERT_TRUE(value.count(cp)) << std::hex << static_cast<unsigned>(cp);
    EXPECT_EQ(value[cp], v) << std::hex << static_cast<unsigned>(cp);
  }
  // Each of these code points must be absent from the table.
  for (char32_t outside :
       {0x216Cu, 0x217Cu, 0x2150u, 0x249Cu, 0x2794u, 0x322Au, 0x3250u, 0x32C0u, 0xFF11u}) {
    EXPECT_EQ(value.count(outside), 0u) << std::hex << static_cast<unsigned>(outside);
  }
}

// One input name and the exact name the rule under test must return.
struct Case {
  std::string input;
  std::string expected;
};

TEST(ReplaceNumberSymbols, ConvertsTheBase) {
  // A symbol at the start of the base becomes "n_", one at the end "_n" and any other "_n_". The
  // text after the last dot is kept, and a final dot with nothing after it is dropped. So "①②"
  // becomes "1__2": the start gives "1_" and the end gives "_2".
  const std::vector<Case> cases = {
      {"\u2460.txt", "1_.txt"},                           // ①.txt
      {"\u7B2C\u2462\u56DE.txt", "\u7B2C_3_\u56DE.txt"},  // 第③回.txt
      {"Chapter \u216B.pdf", "Chapter _12.pdf"},          // Ⅻ
      {"\u2460\u2461", "1__2"},
      {"\u2460\u2460", "1__1"},
      {"\u2170\u2171\u2172", "1__2__3"},  // ⅰⅱⅲ
      {"\u2469\u24EA", "10__0"},          // ⑩⓪
      {"\u32BF", "50_"},                  // ㊿
      {"x\u2460\u2460\u2460y", "x_1__1__1_y"},
      {"\u2160\u3280\u24FF\u325F", "1__1__0__35"},
      {"\u2460.\u2461", "1_.\u2461"},  // the extension stays
      {"a.\u2460.b", "a._1.b"},        // dots inside the base
      {"\u2460.", "1_"},               // empty extension: dot goes
      {"abc.", "abc"},
      {".", ""},
      {"abc.txt", "abc.txt"},
      {"abc", "abc"},
      {"\u216C\u2150\uFF11.txt", "\u216C\u2150\uFF11.txt"},  // Ⅼ, ⅐, １ are no symbols
      // Any line break ends a line, so ^ and $ apply next to it.
      {"\u2460\n\u2461", "1_\n2_"},
      {"a\u2460\nb", "a_1\nb"},
      {"a\u2460\u2028\u2461b",
       "a_1\u2028"
       "2_b"},
      {"a\u2460\r\n\u2461b", "a_1\r\n2_b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rules::Replace_NumberSymbols(c.input), c.expected) << "input: " << c.input;
  }
}

// The rule as the 153 patterns describe it, run through the replace-all
// routine one after another: the classes are written with the characters
// themselves, in table order.
std::string ReferenceNumberSymbols(const std::string& name) {
  // An empty name comes back at once, as the replace-all routine returns an empty source
  // unchanged.
  if (name.empty()) return name;
  std::map<int, std::string> classes;
  // Builds one string of characters per value, in table order; the map then iterates the values in
  // ascending order, 0 to 50, so the patterns run class by class.
  for (const auto& e : Entries()) Utf8::Append(classes[e.value], e.codePoint);
  // The split is at the last dot, so "a.①.b" has base "a.①" and extension "b", and the base turns
  // into "a._1".
  const std::size_t dot = name.rfind('.');
  std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  // First phase: a symbol at a line start becomes "n_". After it, "①" alone is "1_" and no longer
  // ends in a symbol, so the end phase leaves it.
  for (const auto& [n, chars] : classes) {
    base = RegExMBSGeneral::RegExMBS_ReplaceAll(base, "^[" + chars + "]", std::to_string(n) + "_");
  }
  // Second phase: a symbol still at a line end becomes "_n".
  for (const auto& [n, chars] : classes) {
    base = RegExMBSGeneral::RegExMBS_ReplaceAll(base, "[" + chars + "]$", "_" + std::to_string(n));
  }
  // Third phase: every symbol left anywhere is wrapped as "_n_".
  for (const auto& [n, chars] : classes) {
    base = RegExMBSGeneral::RegExMBS_ReplaceAll(base, "[" + chars + "]",
                                                "_" + std::to_string(n) + "_");
  }
  // An empty extension drops its dot as well, so "abc." gives "abc" and "." gives "".
  return ext.empty() ? base : base + "." + ext;
}

TEST(ReplaceNumberSymbols, EqualsRunningEveryPatternInOrder) {
  // Plain ASCII, several kinds of line break, other characters and code points that are not in the
  // table; every table entry is appended below.
  std::vector<std::string> alphabet = {"a",      "Z",        "1",      "_",      " ",
                                       ".",      "\n",       "\r\n",   "\r",     "\v",
                                       "\f",     "\xC2\x85", "\u2028", "\u2029", "\u7B2C",
                                       "\u3042", "\u2794",   "\u216C", "\u3250", "\u32C0"};
  for (const auto& e : Entries()) {
    std::string s;
    Utf8::Append(s, e.codePoint);
    alphabet.push_back(s);
  }
  // The fixed seed gives the same 3000 names on every run, so a failure reproduces.
  std::mt19937 rng(20240613);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(1, 8);
  for (int i = 0; i < 3000; ++i) {
    std::string name;
    for (int k = length(rng); k > 0; --k) name += alphabet[pick(rng)];
    // Names are 1 to 8 pieces long, and a piece may be several bytes. ASSERT stops at the first
    // name where the rule and the pattern-by-pattern reference disagree.
    ASSERT_EQ(rules::Replace_NumberSymbols(name), ReferenceNumberSymbols(name))
        << "input: " << name;
  }
}

// Each of the two runs maps onto its target run in order, first to first and tenth to tenth.
// Characters outside both source runs, including ones already in a target run, pass through
// unchanged.
TEST(ReplaceRoundNumbers, SansSerifDigitsBecomeTheOrdinaryOnes) {
  const std::vector<Case> cases = {
      {"\u2780\u2785\u2789", "\u2460\u2465\u2469"},  // ➀➅➉ -> ①⑥⑩
      {"\u278A\u278F\u2793", "\u2776\u277B\u277F"},  // ➊➏➓ -> ❶❻❿
      {"\u2776\u277F\u2794\u27BF", "\u2776\u277F\u2794\u27BF"},
      {"file.txt", "file.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(rules::Replace_RoundNumbers(c.input), c.expected);
}

// Every input below holds invalid UTF-8. Both rules must return it byte for byte, with no partial
// conversion and not even the final-dot removal.
TEST(NumberSymbolRules, EmptyAndInvalidUtf8) {
  EXPECT_EQ(rules::Replace_NumberSymbols(""), "");
  EXPECT_EQ(rules::Replace_RoundNumbers(""), "");
  const std::vector<std::string> inputs = {
      "\xE2\x91\xA0\xFF",  // ① then a stray byte
      "\xE2\x91",          // truncated ①
      "abc.\xFF",          // not even the final-dot rule applies
      "\xFF.",
      "\xE2\x9E\x80\xC0\xAF",  // ➀ then an overlong slash
      "\xED\xA0\x80\xE2\x91\xA0",
  };
  for (const std::string& input : inputs) {
    EXPECT_EQ(rules::Replace_NumberSymbols(input), input);
    EXPECT_EQ(rules::Replace_RoundNumbers(input), input);
  }
}

}  // namespace
