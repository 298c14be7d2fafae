// The seven removal rules and TrimMore: the cases that matter, and proof that
// the quick "nothing to remove" scans never skip a pattern that would match.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Pattern.h"
#include "engine/RegEx.h"
#include "engine/Utf8.h"
#include "engine/rules/Rules.h"

namespace {

using Rule = std::string (*)(std::string_view);

// One table row: the name handed to a rule and the exact string it must return.
struct Case {
  std::string input;
  std::string expected;
};

// Uses EXPECT rather than ASSERT, so every failing row of a table is reported, not just the first;
// the message names the rule and quotes the input.
void ExpectTable(Rule rule, const char* name, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(rule(c.input), c.expected) << name << " of \"" << c.input << "\"";
  }
}

// Leading and trailing blanks go, inner ones stay ("a b"). Trimming also applies at inner line
// breaks, so "a \n b" loses the spaces on both sides of the break. U+2061 is kept because kStart
// lists U+2060 but not U+2061.
TEST(RemovalRules, TrimMore) {
  ExpectTable(rules::TrimMore, "TrimMore",
              {
                  {"", ""},
                  {"  x  ", "x"},
                  {"\u3000\u00A0x\u2060\uFEFF", "x"},
                  {"\u00ADx\u200D", "x"},
                  {"a b", "a b"},
                  {"\n\nx", "x"},
                  {"x\n", "x"},
                  // `^` and `$` also stand next to the inner line break.
                  {"a \n b", "a\nb"},
                  {"a\u2028 b", "a\u2028b"},
                  {" \t ", ""},
                  {"\u2061x", "\u2061x"},
              });
}

// Every \p{Cc} character is removed wherever it sits: C0 controls, DEL and C1 controls such as
// U+0085 and U+009F. U+00A0 and accented letters are not Cc and stay.
TEST(RemovalRules, RemoveControlCharacters) {
  ExpectTable(rules::Remove_ControlCharacters, "Remove_ControlCharacters",
              {
                  {"", ""},
                  {"a\tb.txt", "ab.txt"},
                  {"a\u0085b", "ab"},
                  {"\x01x\x1F\x7F", "x"},
                  {"a\u009Fb\u00A0c", "ab\u00A0c"},
                  {"caf\u00E9 \u00C2.txt", "caf\u00E9 \u00C2.txt"},
              });
}

// The whole name is trimmed first, then base and extension are trimmed separately around the last
// dot. For "a . b . c", the base "a . b " becomes "a . b" and the extension " c" becomes "c". For
// " . ", trimming gives ".", then "" + "." + "". With "name.", the empty extension is kept along
// with its dot.
TEST(RemovalRules, RemoveSpaces) {
  ExpectTable(rules::Remove_Spaces, "Remove_Spaces",
              {
                  {"", ""},
                  {"  My File .txt", "My File.txt"},
                  {"photo. jpg", "photo.jpg"},
                  {".hidden ", ".hidden"},
                  {"a . b . c", "a . b.c"},
                  {"name.", "name."},
                  {" . ", "."},
                  {"\u3000name\u3000.txt\u3000", "name.txt"},
                  {"no dot  ", "no dot"},
              });
}

TEST(RemovalRules, RemoveNoncomposableCombiningCharacters) {
  ExpectTable(rules::Remove_NoncomposableCombiningCharacters,
              "Remove_NoncomposableCombiningCharacters",
              {
                  {"", ""},
                  {"\u845B\U000E0100", "\u845B"},
                  {"\u2764\uFE0F", "\u2764"},
                  {"x\u0301", "x"},
                  {"\u00E9", "\u00E9"},
                  {"\u304B\u3099.txt", "\u304B.txt"},
                  {"\u304C\u30D0\uFF8A\uFF9E", "\u304C\u30D0\uFF8A\uFF9E"},
                  {"\u20DD\u302A", ""},
              });
}

// Only the listed zero-width class goes. U+00AD, U+2028 and U+2029 lie outside it and stay, and so
// does U+2065, which sits in the gap between U+2064 and U+2066. The tag characters after U+1F3F4
// are removed, leaving the base emoji.
TEST(RemovalRules, RemoveZeroWidthCharacters) {
  ExpectTable(rules::Remove_ZeroWidthCharacters, "Remove_ZeroWidthCharacters",
              {
                  {"", ""},
                  {"\U0001F468\u200D\U0001F469\u200D\U0001F467", "\U0001F468\U0001F469\U0001F467"},
                  {"soft\u00ADhyphen", "soft\u00ADhyphen"},
                  {"a\u2028b\u2029c", "a\u2028b\u2029c"},
                  {"\uFEFFa\u200Bb\u2066c\u2069", "abc"},
                  {"flag\U0001F3F4\U000E0067\U000E0062\U000E007F", "flag\U0001F3F4"},
                  {"\u180E\uFFF9\U000110BD\U0001BCA0\U0001D173\U000E0001", ""},
                  {"\u2065\u2010", "\u2065\u2010"},
              });
}

// The boundary cases sit just outside each range: U+1F3FA below U+1F3FB, and U+1F1E5 and U+1F200
// on either side of U+1F1E6 to U+1F1FF. They stay while everything inside the range is removed.
TEST(RemovalRules, RemoveEmojiModifiersAndRegionalIndicators) {
  ExpectTable(rules::Remove_EmojiModifiers, "Remove_EmojiModifiers",
              {
                  {"", ""},
                  {"\U0001F44D\U0001F3FD.png", "\U0001F44D.png"},
                  {"\U0001F3FA\U0001F3FB\U0001F3FF", "\U0001F3FA"},
              });
  ExpectTable(rules::Remove_RegionalIndicatorSymbols, "Remove_RegionalIndicatorSymbols",
              {
                  {"", ""},
                  {"\U0001F1EF\U0001F1F5\u65C5\u884C.jpg", "\u65C5\u884C.jpg"},
                  {"\U0001F1E5\U0001F1E6\U0001F1FF\U0001F200", "\U0001F1E5\U0001F200"},
              });
}

// After the whole name is trimmed, a trailing run of hyphens, underscores, dashes and blanks is
// cut from the base before the last dot. A name with no dot is cut as a whole, and the extension
// is never cut: in "report.tar -" the " -" follows the last dot and stays. "a-.b-.c" splits at its
// last dot, so only "b-" loses its hyphen. "a-\nb" shows that `$` also matches before an inner
// line break.
TEST(RemovalRules, RemoveSpacesHyphens) {
  ExpectTable(rules::Remove_Spaces_Hyphens, "Remove_Spaces_Hyphens",
              {
                  {"", ""},
                  {"memo - .txt", "memo.txt"},
                  {"notes_v2__.docx", "notes_v2.docx"},
                  {"archive\u2014", "archive"},
                  {"a-.b-.c", "a-.b.c"},
                  {"-.txt", ".txt"},
                  {"report.tar -", "report.tar -"},
                  {"x\uFF0D\uFF3F\u2011\u2013\u2015", "x"},
                  // Without a dot the narrower class stops at U+2001; the base
                  // class of a dotted name takes it.
                  {"x\u2001-", "x\u2001"},
                  {"x\u2001-.t", "x.t"},
                  {"a-\nb", "a\nb"},
                  {"-", ""},
              });
}

// Straight transcriptions with every pattern run, to hold the quick scans to.
constexpr const char* kStart =
    R"(^[\x{0000}-\x{0020}\x{007F}-\x{009F}\x{00A0}\x{00AD}\x{2000}-\x{200D}\x{2028}\x{2029})"
    R"(\x{2060}\x{3000}\x{FEFF}]+)";
// The same class as kStart, anchored at the end. ReferenceTrimMore runs kStart first and kEnd
// second.
constexpr const char* kEnd =
    R"([\x{0000}-\x{0020}\x{007F}-\x{009F}\x{00A0}\x{00AD}\x{2000}-\x{200D}\x{2028}\x{2029})"
    R"(\x{2060}\x{3000}\x{FEFF}]+$)";
const std::string kEndA =
    "[-_\uFF0D\uFF3F\u00AD\u2011\u2013\u2014\u2015\\s\u00A0\u2002-\u200B\u3000]+$";
// Trailing class for the base of a dotted name: the same dash and underscore forms plus the full
// TrimMore class, so U+2001 is taken here.
const std::string kEndB =
    "[-_\uFF0D\uFF3F\u00AD\u2011\u2013\u2014\u2015"
    R"(\x{0000}-\x{0020}\x{007F}-\x{009F}\x{00A0}\x{00AD}\x{2000}-\x{200D}\x{2028}\x{2029})"
    R"(\x{2060}\x{3000}\x{FEFF}]+$)";

// Deletes every match of pattern from text by replacing it with an empty string.
std::string Delete(const std::string& text, const std::string& pattern) {
  return RegExMBSGeneral::RegExMBS_ReplaceAll(text, pattern, "", false);
}

// Example: "  x  " becomes "x  " after kStart, then "x" after kEnd.
std::string ReferenceTrimMore(const std::string& text) {
  return Delete(Delete(text, kStart), kEnd);
}

// Mirrors Remove_Spaces: trim the whole name, split at the last dot, trim each side. With no dot,
// the second trim returns r unchanged. For " x. ", the first trim gives "x.", and the result is
// "x" + "." + "".
std::string ReferenceRemoveSpaces(const std::string& name) {
  std::string r = ReferenceTrimMore(name);
  const std::size_t dot = r.rfind('.');
  if (dot == std::string::npos) return ReferenceTrimMore(r);
  return ReferenceTrimMore(r.substr(0, dot)) + "." + ReferenceTrimMore(r.substr(dot + 1));
}

// Mirrors Remove_Spaces_Hyphens: the extension after the last dot is returned as it is, and only
// the base (or the whole undotted name) loses its trailing run.
std::string ReferenceRemoveSpacesHyphens(const std::string& name) {
  std::string r = ReferenceTrimMore(name);
  const std::size_t dot = r.rfind('.');
  if (dot == std::string::npos) return Delete(r, kEndA);
  return Delete(r.substr(0, dot), kEndB) + "." + r.substr(dot + 1);
}

// Surrogate code points are skipped by both sweeps below.
bool IsSurrogate(char32_t cp) {
  return cp >= 0xD800 && cp <= 0xDFFF;
}

// Checks every code point outside the surrogates against the pattern each rule stands for. The
// leading "a" falls in none of these classes, so each name keeps at least one character after
// removal.
TEST(RemovalRules, CharacterClassRulesAgreeWithTheirPatternsForEveryCodePoint) {
  struct ClassRule {
    Rule rule;
    const char* pattern;
  };
  const std::vector<ClassRule> rules = {
      {rules::Remove_ControlCharacters, R"(\p{Cc})"},
      {rules::Remove_NoncomposableCombiningCharacters, R"(\p{M})"},
      {rules::Remove_ZeroWidthCharacters,
       R"([\x{180E}\x{200B}-\x{200F}\x{202A}-\x{202E}\x{2060}-\x{2064}\x{2066}-\x{206F})"
       R"(\x{FEFF}\x{FFF9}-\x{FFFB}\x{110BD}\x{1BCA0}-\x{1BCA3}\x{1D173}-\x{1D17A}\x{E0001})"
       R"(\x{E0020}-\x{E007F}])"},
      {rules::Remove_EmojiModifiers, R"([\x{1F3FB}-\x{1F3FF}])"},
      {rules::Remove_RegionalIndicatorSymbols, R"([\x{1F1E6}-\x{1F1FF}])"},
  };
  for (const ClassRule& r : rules) {
    // Compiled once per rule outside the 1.1-million-step loop; ASSERT stops the test if the
    // pattern does not compile.
    const Pattern::Compiled pattern(r.pattern);
    ASSERT_TRUE(pattern.ok()) << r.pattern;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
      if (IsSurrogate(cp)) continue;
      const std::string name = "a" + Utf8::Encode(cp);
      // ASSERT rather than EXPECT, so the first disagreement ends the sweep instead of reporting
      // up to a million failures.
      ASSERT_EQ(r.rule(name), pattern.ReplaceAll(name, ""))
          << r.pattern << " U+" << std::hex << static_cast<std::uint32_t>(cp);
    }
  }
}

// The blank and hyphen classes are all in the BMP; the contexts put each
// character first, last, next to a line break and into base and extension.
TEST(RemovalRules, TrimmingRulesAgreeWithTheirPatternsAroundEveryBmpCharacter) {
  // The four TrimMore contexts put the character alone, before an inner space, after an inner
  // space, and after a leading space.
  for (char32_t cp = 0; cp <= 0xFFFF; ++cp) {
    if (IsSurrogate(cp)) continue;
    const std::string c = Utf8::Encode(cp);
    for (const std::string& name : {c, "a" + c + " b", "a " + c + "b", " " + c}) {
      ASSERT_EQ(rules::TrimMore(name), ReferenceTrimMore(name))
          << "U+" << std::hex << static_cast<std::uint32_t>(cp);
    }
    // Remove_Spaces contexts: at the start of a base, at the end of a base before ". b", at the
    // start of an extension, alone, inside a dotted base, and leading an extension.
    for (const std::string& name :
         {c + "x. ", "a " + c + ". b", " x." + c + " ", c, "x" + c + ".t", "x." + c + "t"}) {
      ASSERT_EQ(rules::Remove_Spaces(name), ReferenceRemoveSpaces(name))
          << "U+" << std::hex << static_cast<std::uint32_t>(cp);
    }
    // Remove_Spaces_Hyphens contexts: between a hyphen and a letter, at the end of an undotted
    // name, before a trailing hyphen in a dotted base, at the start, at the end of a base, and as
    // an extension that must never be cut.
    for (const std::string& name :
         {"a-" + c + "b", "x" + c, "x" + c + "-.t", c + "x", "x" + c + ".t", "x." + c}) {
      ASSERT_EQ(rules::Remove_Spaces_Hyphens(name), ReferenceRemoveSpacesHyphens(name))
          << "U+" << std::hex << static_cast<std::uint32_t>(cp);
    }
  }
}

// The input holds the byte 0xFF, so it is not valid UTF-8, and all eight rules must return it byte
// for byte.
TEST(RemovalRules, InvalidUtf8IsLeftAlone) {
  const std::vector<Rule> rules = {rules::TrimMore,
                                   rules::Remove_ControlCharacters,
                                   rules::Remove_Spaces,
                                   rules::Remove_NoncomposableCombiningCharacters,
                                   rules::Remove_ZeroWidthCharacters,
                                   rules::Remove_EmojiModifiers,
                                   rules::Remove_RegionalIndicatorSymbols,
                                   rules::Remove_Spaces_Hyphens};
  // The valid parts around the dot must not be trimmed on their own either.
  const std::string bad = " \xFF\t- . txt -";
  for (Rule rule : rules) EXPECT_EQ(rule(bad), bad);
}

}  // namespace
