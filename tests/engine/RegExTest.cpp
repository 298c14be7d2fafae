// The four pattern routines: dialect, options, alerts and odd inputs.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <gtest/gtest.h>
#include <pcre2.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/Alert.h"
#include "engine/RegEx.h"
#include "l10n/Localized.h"

namespace {

// Captures every alert for the duration of a test.
class RegExTest : public ::testing::Test {
 protected:
  // Records every alert and keeps the previous hook, which TearDown puts back; tests then check
  // alerts_ for exactly the alerts expected.
  void SetUp() override {
    previous_ = Alert::SetHook([this](const std::string& text) { alerts_.push_back(text); });
  }
  void TearDown() override { Alert::SetHook(previous_); }

  std::vector<std::string> alerts_;

 private:
  Alert::Hook previous_;
};

// One or more characters of this class immediately before a line end; used to show that $ also
// matches before an inner line break.
constexpr const char* kBlankEnd =
    R"([\x{0000}-\x{0020}\x{007F}-\x{009F}\x{00A0}\x{00AD}\x{2000}-\x{200D}\x{2028}\x{2029})"
    R"(\x{2060}\x{3000}\x{FEFF}]+$)";

struct ReplaceAllCase {
  const char* what;
  std::string source;
  std::string pattern;
  std::string replacement;
  std::string expected;
};

TEST_F(RegExTest, ReplaceAllGivesThePatternsTheirPerlMeaning) {
  // These cases fix the dialect of the call with false as its last argument, which the case-less
  // test below shows is the case-less flag. In it, matching is by code point and any line break
  // ends a line, with CR LF counted as one. \w and \s are ASCII only, \p properties work and
  // replacements are literal. Empty matches fall between code points, not bytes.
  const std::vector<ReplaceAllCase> cases = {
      {"greedy run", "a--b---c", "--+", "-", "a-b-c"},
      {"empty source", "", "--+", "-", ""},
      {"one code point above the BMP", "a\U0001F600b", R"([^\x{0000}-\x{FFFF}])", "_", "a_b"},
      {"$ before an inner line break", "a \nb", kBlankEnd, "", "a\nb"},
      {"start anchor matched once", "\u2460\u2460", "^[\u2460]", "1_", "1_\u2460"},
      {"end anchor", "\u2460\u2460", "[\u2460]$", "_1", "\u2460_1"},
      {"empty matches between characters", "a\u00E9\U0001F600", "x*", "-", "-a-\u00E9-\U0001F600-"},
      {"CR LF is one line break", "a\r\nb", "^", ">", ">a\r\n>b"},
      {"U+2028 ends a line", "a\u2028b", "^b", "B", "a\u2028B"},
      {"U+0085 ends a line", "a\u0085b", "a$", "A", "A\u0085b"},
      {"case-sensitive", "Aa", "a", "x", "Ax"},
      {"\\w is ASCII only", "a\u00E9_", R"(\w)", ".", ".\u00E9."},
      {"\\s is ASCII only", "a b\u3000c\td", R"(\s)", "_", "a_b\u3000c_d"},
      {"\\p{M}", "a\u0301b\u3099", R"(\p{M})", "", "ab"},
      {"\\p{Co}", "x\uE000\U000F0000y", R"(\p{Co})", "?", "x??y"},
      {"brace taken literally", "{a}", "^{", "", "a}"},
      {"six-digit escape", "a\U000E007Fb", R"(\x{E007F})", "", "ab"},
  };
  for (const ReplaceAllCase& c : cases) {
    EXPECT_EQ(RegExMBSGeneral::RegExMBS_ReplaceAll(c.source, c.pattern, c.replacement, false),
              c.expected)
        << c.what;
  }
  EXPECT_TRUE(alerts_.empty());
}

// The four number-symbol phases of a name made of two circled ones, with the
// start pattern first: a moving start offset never re-matches `^`.
TEST_F(RegExTest, ReplaceAllScansOnceWithAMovingStartOffset) {
  std::string name = "\u2460\u2460";
  name = RegExMBSGeneral::RegExMBS_ReplaceAll(name, "^[\u2460]", "1_");
  name = RegExMBSGeneral::RegExMBS_ReplaceAll(name, "[\u2460]$", "_1");
  name = RegExMBSGeneral::RegExMBS_ReplaceAll(name, "[\u2460]", "_1_");
  EXPECT_EQ(name, "1__1");
}

TEST_F(RegExTest, CaseLessIsAPartOfWhatIsCompiled) {
  // Calling with true, then false, then true again shows compiled patterns are kept apart by the
  // case-less flag as well as by their text.
  EXPECT_EQ(RegExMBSGeneral::RegExMBS_ReplaceAll("aA", "a", "x", true), "xx");
  EXPECT_EQ(RegExMBSGeneral::RegExMBS_ReplaceAll("aA", "a", "x", false), "xA");
  EXPECT_EQ(RegExMBSGeneral::RegExMBS_ReplaceAll("aA", "a", "x", true), "xx");
  // One-line and multi-line forms of one pattern are kept apart too.
  EXPECT_EQ(UnicodeNormalization::MachStr("a\nb", "^b$"), "b");
  // Here ^ and $ anchor the whole text, so "^b$" fails on "a\nb", while MachStr before and after
  // still finds "b".
  EXPECT_FALSE(UnicodeNormalization::Mach_TreatAsOneLIne("a\nb", "^b$"));
  EXPECT_EQ(UnicodeNormalization::MachStr("a\nb", "^b$"), "b");
}

TEST_F(RegExTest, ReplaceAllAlertsOnAPatternErrorAndKeepsTheSource) {
  // "(" does not compile; the source comes back unchanged and one alert starts with the prefix and
  // carries further text.
  EXPECT_EQ(RegExMBSGeneral::RegExMBS_ReplaceAll("abc", "(", "x"), "abc");
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0].rfind("RegEx Error: \n", 0), 0u) << alerts_[0];
  EXPECT_GT(alerts_[0].size(), std::string("RegEx Error: \n").size());

  // An empty source returns before anything is compiled.
  EXPECT_EQ(RegExMBSGeneral::RegExMBS_ReplaceAll("", "(", "x"), "");
  EXPECT_EQ(alerts_.size(), 1u);
}

// PCRE2's own global substitution, compiling per call, is the reference for
// the cached replace-all (which gives "" for "" before anything else).
std::string ReferenceReplaceAll(const std::string& subject, const std::string& pattern,
                                const std::string& replacement) {
  // Same early return as the cached routine, so both agree on empty subjects without compiling.
  if (subject.empty()) return std::string();
  pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
  // Any line break with multi-line mode, the same dialect the cases above pin down.
  pcre2_set_newline(ctx, PCRE2_NEWLINE_ANY);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_MULTILINE, &error, &offset, ctx);
  pcre2_compile_context_free(ctx);
  if (code == nullptr) return "<compile error>";
  // Room for up to 4 bytes per subject byte plus one replacement for each of subject.size() + 1
  // possible empty matches, plus 16. For a 3-byte subject and "<>" that is 12 + 8 + 16 = 36. If it
  // were too small, the substitution would fail and this would return "<substitute error>".
  std::string out(subject.size() * 4 + replacement.size() * (subject.size() + 1) + 16, '\0');
  PCRE2_SIZE outLength = out.size();
  // GLOBAL replaces every match and steps past empty ones; LITERAL inserts the replacement as
  // plain text, as the replace-all routine does.
  int rc = pcre2_substitute(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                            PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_LITERAL, nullptr, nullptr,
                            reinterpret_cast<PCRE2_SPTR>(replacement.data()), replacement.size(),
                            reinterpret_cast<PCRE2_UCHAR*>(out.data()), &outLength);
  pcre2_code_free(code);
  if (rc < 0) return "<substitute error>";
  // outLength now holds the number of bytes written.
  out.resize(outLength);
  return out;
}

TEST_F(RegExTest, ReplaceAllAgreesWithPcre2GlobalSubstitution) {
  // These patterns lean on empty matches, anchors, lookahead, word boundaries and an empty
  // alternative, where the way a scan moves past each match changes the result.
  const std::vector<std::string> patterns = {"x*",
                                             "^",
                                             "$",
                                             "^a*",
                                             "b*$",
                                             R"(\s+)",
                                             "--+",
                                             "(?=a)",
                                             R"(\b)",
                                             "a|",
                                             R"([^\x{0000}-\x{FFFF}])",
                                             kBlankEnd,
                                             "^[\u2460]",
                                             "[\u2460]$",
                                             R"(\p{M})",
                                             R"(.)",
                                             R"(\R)"};
  const std::vector<std::string> pieces = {"a",      "b",          "-",      " ",      "\r",
                                           "\n",     "\r\n",       "\u00E9", "\u2028", "\u0085",
                                           "\u2460", "\U0001F600", "\u0301", "x",      "\v"};
  std::mt19937 random(20240613);
  for (int round = 0; round < 3000; ++round) {
    std::string subject;
    // Lengths run from 0 to 7 pieces, so empty subjects are drawn too.
    const int length = static_cast<int>(random() % 8);
    for (int i = 0; i < length; ++i) subject += pieces[random() % pieces.size()];
    const std::string& pattern = patterns[random() % patterns.size()];
    // Every third round replaces with nothing, which joins the text around each match.
    const std::string replacement = (round % 3 == 0) ? "" : "<>";
    ASSERT_EQ(RegExMBSGeneral::RegExMBS_ReplaceAll(subject, pattern, replacement),
              ReferenceReplaceAll(subject, pattern, replacement))
        << "pattern " << pattern << " subject " << subject;
  }
  EXPECT_TRUE(alerts_.empty());
}

struct BuiltinCase {
  const char* what;
  std::string source;
  std::string pattern;
  std::string replacement;
  // Where the search begins, counted in characters.
  std::int64_t start;
  std::string expected;
};

// Only the first match at or after start is replaced, and \1 inserts a group, empty if it did not
// take part. With start 2, "éxéx" skips "éx", three bytes, and replaces the second x.
TEST_F(RegExTest, BuiltinReplaceChangesOnlyTheFirstMatchFromTheStart) {
  const std::vector<BuiltinCase> cases = {
      {"first match only", "xx", "x", "y", 0, "yx"},
      {"start counts characters", "\u00E9x\u00E9x", "x", "y", 2, "\u00E9x\u00E9y"},
      {"start past the end", "xx", "x", "y", 5, "xx"},
      {"no match", "abc", "z", "y", 0, "abc"},
      {"capture in the replacement", "abc", "(b)", "[\\1]", 0, "a[b]c"},
      {"unset group is empty", "abc", "(z)?b", "<\\1>", 0, "a<>c"},
      {"lazy capture keeps one quote", "\"\"", "^\"*(.+?)\"*$", "\\1", 0, "\""},
      {"lazy capture strips quote runs", "\"\"key\"\"", "^\"*(.+?)\"*$", "\\1", 0, "key"},
      {"lazy capture, non-ASCII", "\"\u540D\u524D\"", "^\"*(.+?)\"*$", "\\1", 0, "\u540D\u524D"},
      {"object brace at start", "{\"a\":\"b\"}", "^{", "", 0, "\"a\":\"b\"}"},
      {"object brace at end", "\"a\":\"b\"}", "}$", "", 0, "\"a\":\"b\""},
      {"array bracket and quotes", "[\"x\",\"y\"]", "^\\[\"*", "", 0, "x\",\"y\"]"},
      {"array end", "x\",\"y\"]", "\"*\\]$", "", 0, "x\",\"y"},
  };
  for (const BuiltinCase& c : cases) {
    EXPECT_EQ(RegExBuiltin::Replace(c.source, c.pattern, c.replacement, c.start, true), c.expected)
        << c.what;
  }
  EXPECT_TRUE(alerts_.empty());
}

TEST_F(RegExTest, BuiltinReplaceRefusesLoneMetacharacters) {
  // A pattern that is only ^, $ or \b is refused: the source comes back with one alert, equal to
  // the text kAlert_Metacharacters gives in the current language.
  for (const char* pattern : {"^", "$", "\\b"}) {
    alerts_.clear();
    EXPECT_EQ(RegExBuiltin::Replace("abc", pattern, "x", 0, true), "abc") << pattern;
    ASSERT_EQ(alerts_.size(), 1u) << pattern;
    EXPECT_EQ(alerts_[0], RegExBuiltin::kAlert_Metacharacters());
  }
  EXPECT_EQ(RegExBuiltin::kAlert_Metacharacters("en"),
            "Metacharacters ^ $ \\b cannot be used alone.");

  alerts_.clear();
  // An empty source or an empty pattern returns the source without any alert.
  EXPECT_EQ(RegExBuiltin::Replace("", "^", "x", 0, true), "");
  EXPECT_EQ(RegExBuiltin::Replace("abc", "", "x", 0, true), "abc");
  EXPECT_TRUE(alerts_.empty());
}

TEST_F(RegExTest, BuiltinReplaceAlertsOnAPatternErrorAndGivesEmptyText) {
  // Unlike the replace-all routine, a compile error here gives empty text, and the alert prefix
  // spells "error" in lower case.
  EXPECT_EQ(RegExBuiltin::Replace("abc", "[a", "x", 0, true), "");
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0].rfind("RegEx error: \n", 0), 0u) << alerts_[0];
  EXPECT_GT(alerts_[0].size(), std::string("RegEx error: \n").size());
}

TEST_F(RegExTest, MachStrReturnsTheFirstMatchAndSwallowsErrors) {
  // MachStr gives the first matched text, or "" when nothing matches. The third argument moves the
  // search start. The class holding U+212A does not match ASCII "K", and a compile error gives ""
  // with no alert.
  EXPECT_EQ(UnicodeNormalization::MachStr("x\u2460y", "[\u2460\u2461]"), "\u2460");
  EXPECT_EQ(UnicodeNormalization::MachStr("xyz", "[\u2460\u2461]"), "");
  EXPECT_EQ(UnicodeNormalization::MachStr("\u2460x\u2461", "[\u2460\u2461]", 1), "\u2461");
  EXPECT_EQ(UnicodeNormalization::MachStr("", "x"), "");
  EXPECT_EQ(UnicodeNormalization::MachStr("Kx", "[\u212A]"), "");
  EXPECT_EQ(UnicodeNormalization::MachStr("abc", "("), "");
  EXPECT_TRUE(alerts_.empty());
}

TEST_F(RegExTest, TreatAsOneLineAnchorsAtTheEndsOfTheWholeText) {
  const char* quick = R"(^[\w\s]+$)";
  // Here ^ and $ anchor the whole text. \s matches the line break in "abc\ndef", "é" is not \w,
  // and the empty text fails because + needs a character.
  EXPECT_TRUE(UnicodeNormalization::Mach_TreatAsOneLIne("abc def", quick));
  EXPECT_TRUE(UnicodeNormalization::Mach_TreatAsOneLIne("abc\ndef", quick));
  EXPECT_FALSE(UnicodeNormalization::Mach_TreatAsOneLIne("abc\n\u00E9", quick));
  EXPECT_FALSE(UnicodeNormalization::Mach_TreatAsOneLIne("a.b", quick));
  EXPECT_FALSE(UnicodeNormalization::Mach_TreatAsOneLIne("", quick));
  EXPECT_TRUE(alerts_.empty());

  // A compile error gives false and raises one alert.
  EXPECT_FALSE(UnicodeNormalization::Mach_TreatAsOneLIne("abc", "a)"));
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0].rfind("RegEx error: \n", 0), 0u) << alerts_[0];
}

TEST_F(RegExTest, InvalidUtf8NeverMatches) {
  const std::vector<std::string> invalid = {
      "a\xFF"
      "b",
      "\xC3", "\xED\xA0\x80", "\xC0\xAF", "x\x80y\xF5"};
  // On invalid UTF-8 nothing matches: both replace routines return the source, MachStr gives ""
  // and the one-line match gives false, all without an alert.
  for (const std::string& s : invalid) {
    EXPECT_EQ(RegExMBSGeneral::RegExMBS_ReplaceAll(s, ".", "_"), s);
    EXPECT_EQ(RegExBuiltin::Replace(s, ".", "_", 0, true), s);
    EXPECT_EQ(UnicodeNormalization::MachStr(s, "."), "");
    EXPECT_FALSE(UnicodeNormalization::Mach_TreatAsOneLIne(s, "."));
  }
  EXPECT_TRUE(alerts_.empty());
}

}  // namespace
