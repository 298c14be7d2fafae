// Width and script conversion rules and their tables.
//
// Characters that Unicode normalization changes are written as code points
// (through Cp) so that no editor can alter them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Utf8.h"
#include "engine/rules/RadicalTable.h"
#include "engine/rules/Rules.h"
#include "engine/rules/WidthTables.h"

namespace {

std::string Cp(std::u32string_view cps) {
  std::string out;
  for (char32_t c : cps) Utf8::Append(out, c);
  return out;
}

// One row: the rule applied to input must give expected exactly.
struct Case {
  std::string input;
  std::string expected;
};

using Rule = std::string (*)(std::string_view);

// Applies the rule to each case on its own. A failing case prints its input so the row can be
// found.
void ExpectCases(Rule rule, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(rule(c.input), c.expected) << "input: " << c.input;
  }
}

// ---- Tables -----------------------------------------------------------------

TEST(WidthTables, RadicalTableHoldsTheKnownEntries) {
  // Both arrays must hold 306 entries, because index i of the sources pairs with index i of the
  // targets.
  ASSERT_EQ(rules::kRadicalSources.size(), 306u);
  ASSERT_EQ(rules::kRadicalTargets.size(), 306u);
  // Linear lookup by source. It returns 0 when there is no entry, and the U+2EC6 check relies on
  // that.
  auto targetOf = [](char32_t source) -> char32_t {
    for (std::size_t i = 0; i < rules::kRadicalCount; ++i) {
      if (rules::kRadicalSources[i] == source) return rules::kRadicalTargets[i];
    }
    return 0;
  };
  EXPECT_EQ(targetOf(0x2F00), 0x4E00u);
  EXPECT_EQ(targetOf(0x2F3E), 0x6238u);  // Japanese form, not NFKC's U+6236
  EXPECT_EQ(targetOf(0x2FCA), 0x9ED2u);  // Japanese form, not NFKC's U+9ED1
  EXPECT_EQ(targetOf(0x2EE9), 0x9EC4u);
  EXPECT_EQ(targetOf(0x2EBF), 0xFA5Eu);  // targets that are compatibility ideographs
  EXPECT_EQ(targetOf(0x2EC0), 0xFA5Du);
  EXPECT_EQ(targetOf(0x2EA4), 0xFA49u);
  EXPECT_EQ(targetOf(0x2ECC), 0xFA66u);
  EXPECT_EQ(targetOf(0x2F82C), 0x20984u);  // sources that are compatibility ideographs
  EXPECT_EQ(targetOf(0x2F8DB), 0x233CCu);
  EXPECT_EQ(targetOf(0xFE19), 0x2026u);
  EXPECT_EQ(targetOf(0x2EC6), 0u);

  // Counts the sources inside the block U+2F00–U+2FD5 and the targets beyond the Basic
  // Multilingual Plane.
  int kangxi = 0;
  int aboveBmp = 0;
  for (std::size_t i = 0; i < rules::kRadicalCount; ++i) {
    if (rules::kRadicalSources[i] >= 0x2F00 && rules::kRadicalSources[i] <= 0x2FD5) ++kangxi;
    if (rules::kRadicalTargets[i] > 0xFFFF) ++aboveBmp;
    // No target may also be a source, so one pass of replacement is final. No source may appear
    // twice, so each lookup has one answer.
    for (std::size_t j = 0; j < rules::kRadicalCount; ++j) {
      EXPECT_NE(rules::kRadicalTargets[i], rules::kRadicalSources[j]) << i;
      if (i != j) {
        EXPECT_NE(rules::kRadicalSources[i], rules::kRadicalSources[j]) << i;
      }
    }
  }
  // 0x2FD5 − 0x2F00 + 1 = 214, and sources are distinct, so every code point of that block is a
  // source.
  EXPECT_EQ(kangxi, 214);
  EXPECT_EQ(aboveBmp, 9);
}

TEST(WidthTables, WidthTablesHoldTheKnownEntries) {
  // Each WidthPair has up to two source code points and one target. A second source of 0 means a
  // single-character source.
  ASSERT_EQ(rules::kWidthDigits.size(), 11u);
  ASSERT_EQ(rules::kWidthLatin.size(), 52u);
  ASSERT_EQ(rules::kWidthKatakana.size(), 115u);

  EXPECT_EQ(rules::kWidthDigits[0].source[0], 0xFF10u);
  EXPECT_EQ(rules::kWidthDigits[0].target, U'0');
  EXPECT_EQ(rules::kWidthDigits[10].source[0], 0xFF3Fu);
  EXPECT_EQ(rules::kWidthDigits[10].target, U'_');
  EXPECT_EQ(rules::kWidthLatin[0].source[0], 0xFF41u);
  EXPECT_EQ(rules::kWidthLatin[0].target, U'a');
  EXPECT_EQ(rules::kWidthLatin[51].source[0], 0xFF3Au);
  EXPECT_EQ(rules::kWidthLatin[51].target, U'Z');

  // Four stretches: 26 half-width syllables with a mark, 5 punctuation marks
  // and 56 single kana, 26 full-width kana with a half-width mark, 2 lone marks.
  const auto& k = rules::kWidthKatakana;
  // First stretch: a half-width kana followed by a half-width voiced or semi-voiced mark, giving
  // one full-width kana.
  for (std::size_t i = 0; i < 26; ++i) {
    EXPECT_GE(k[i].source[0], 0xFF66u) << i;
    EXPECT_TRUE(k[i].source[1] == 0xFF9E || k[i].source[1] == 0xFF9F) << i;
  }
  // Entries 26 to 86 are 61 entries, and U+FF61 + 60 = U+FF9D, so the single-character stretch
  // runs without gaps.
  for (std::size_t i = 26; i < 87; ++i) {
    EXPECT_EQ(k[i].source[0], 0xFF61u + (i - 26)) << i;  // U+FF61 to U+FF9D in order
    EXPECT_EQ(k[i].source[1], 0u) << i;
  }
  // Third stretch: a kana that is already full-width followed by a half-width mark, as in カﾞ to ガ
  // among the Replace_Other cases.
  for (std::size_t i = 87; i < 113; ++i) {
    EXPECT_TRUE(k[i].source[0] >= 0x30A1 && k[i].source[0] <= 0x30FA) << i;
    EXPECT_TRUE(k[i].source[1] == 0xFF9E || k[i].source[1] == 0xFF9F) << i;
  }
  // The pairs come before the single kana, so ｳﾞ becomes one character rather than a widened ｳ
  // followed by a separate mark.
  EXPECT_EQ(k[0].source[0], 0xFF73u);
  EXPECT_EQ(k[0].target, 0x30F4u);
  EXPECT_EQ(k[41].source[0], 0xFF70u);  // prolonged sound mark
  EXPECT_EQ(k[41].target, 0x30FCu);
  EXPECT_EQ(k[88].source[0], 0x30ABu);
  EXPECT_EQ(k[88].target, 0x30ACu);
  // The two lone marks come last, so a mark becomes a spacing mark only when no earlier pair has
  // consumed it.
  EXPECT_EQ(k[113].source[0], 0xFF9Eu);
  EXPECT_EQ(k[113].target, 0x309Bu);  // spacing mark, not the combining U+3099
  EXPECT_EQ(k[114].source[0], 0xFF9Fu);
  EXPECT_EQ(k[114].target, 0x309Cu);
}

// ---- Rules ------------------------------------------------------------------

TEST(WidthRules, ResolveUndesirableCjkCharacters) {
  // Radicals, vertical presentation forms and compatibility sources each map to their target.
  // U+2EC6 has no entry and stays as it is.
  ExpectCases(&rules::Resolve_Undesirable_CJK_Characters,
              {
                  {"", ""},
                  {"report.txt", "report.txt"},
                  {Cp(U"\u2F00\u2F06三.txt"), "一二三.txt"},
                  {"︵注︶", "（注）"},
                  {Cp(U"\u2E9F"), "母"},
                  {Cp(U"\u2EC6"), Cp(U"\u2EC6")},
                  {Cp(U"\u2F3E\u2FCA"), Cp(U"\u6238\u9ED2")},
                  {Cp(U"a\U0002F82Cb\U0002F8DB"), Cp(U"a\U00020984b\U000233CC")},
                  {Cp(U"\u2EBF\u2EC0.jpg"), Cp(U"\uFA5E\uFA5D.jpg")},
                  {Cp(U"\uFE19\uFE47\uFE48"), Cp(U"\u2026\uFF3B\uFF3D")},
              });
}

// Every source, at every offset within an 8-byte word and after other
// characters that share its first byte (U+2013 and U+FF08 start like the
// radicals and the vertical forms).
TEST(WidthRules, ResolveUndesirableCjkCharactersCoversEveryTableEntry) {
  // The prefix is i % 11 'a' bytes plus a 3-byte character, so the source starts 3 to 13 bytes in,
  // covering every offset modulo 8. Alternating U+2013 and U+FF08 puts a character with the same
  // leading byte just before it. For i = 3 the name is "aaa", U+2013, the source, ".y".
  for (std::size_t i = 0; i < rules::kRadicalCount; ++i) {
    const std::u32string prefix = std::u32string(i % 11, U'a') + (i % 2 ? U"\u2013" : U"\uFF08");
    const std::u32string from = prefix + rules::kRadicalSources[i] + U".y";
    const std::u32string to = prefix + rules::kRadicalTargets[i] + U".y";
    EXPECT_EQ(rules::Resolve_Undesirable_CJK_Characters(Cp(from)), Cp(to)) << i;
  }
}

// Needs the composition of UnicodeNormalization::NFC_SafetyMore2.
TEST(WidthRules, ConvertCompatibilityIdeographs) {
  // Compatibility ideographs become their canonical ideographs and the result is composed. U+212B
  // and U+2126 stay, although plain NFC would replace them.
  ExpectCases(&rules::Convert_CompatibilityIdeographs,
              {
                  {"", ""},
                  {"Report_2024 final", "Report_2024 final"},
                  {Cp(U"\uFA19.txt"), Cp(U"\u795E.txt")},
                  {Cp(U"\U0002F800"), Cp(U"\u4E3D")},
                  {Cp(U"\u212B\u2126"), Cp(U"\u212B\u2126")},
                  {Cp(U"\u304B\u3099"), Cp(U"\u304C")},
                  {Cp(U"\uFA19\u304B\u3099"), Cp(U"\u795E\u304C")},
                  // No protected character, but not yet composed or ordered.
                  {Cp(U"\u1100\u1161"), Cp(U"\uAC00")},
                  {Cp(U"x\u0591\u05B0"), Cp(U"x\u05B0\u0591")},
              });
}

TEST(WidthRules, ReplaceOther) {
  // Only the part before the last dot is converted. "ａ.ｂ.ｃ" shows the split at the last dot
  // leaving ｃ full-width, and an empty extension loses its dot.
  ExpectCases(&rules::Replace_Other, {
                                         {"", ""},
                                         {"plain.txt", "plain.txt"},
                                         {"ＡＢＣ１２３＿ｘ.txt", "ABC123_x.txt"},
                                         {"ﾃｽﾄ", "テスト"},
                                         {"ｶﾞｲﾄﾞ", "ガイド"},
                                         {"ﾊﾟﾝ", "パン"},
                                         {"ｳﾞ", "ヴ"},
                                         {"ｰ｡｢｣､･", "ー。「」、・"},
                                         {"カﾞ", "ガ"},
                                         {"ﾞ", Cp(U"\u309B")},
                                         {"ﾟ", Cp(U"\u309C")},
                                         // Order of the stretches: no syllable for these pairs, so
                                         // the kana widens and the mark becomes the spacing mark.
                                         {"ﾜﾞ", Cp(U"\u30EF\u309B")},
                                         {"ｶﾟ", Cp(U"\u30AB\u309C")},
                                         {"ｶﾞﾞ", Cp(U"\u30AC\u309B")},
                                         // Extension untouched, other full-width characters stay.
                                         {"ﾌｧｲﾙ.ＴＸＴ", "ファイル.ＴＸＴ"},
                                         {"（１）", "（1）"},
                                         {Cp(U"a\u3000b"), Cp(U"a\u3000b")},
                                         {"ａ.ｂ.ｃ", "a.b.ｃ"},
                                         // An empty extension loses its dot, converted or not.
                                         {"ＡＢＣ.", "ABC"},
                                         {"abc.", "abc"},
                                         {".", ""},
                                     });
}

// The one-pass conversion must give exactly what replacing every table pair
// in list order gives, whatever the neighbours.
TEST(WidthRules, ReplaceOtherEqualsOrderedReplacement) {
  // Replaces every occurrence of from, left to right and without overlap, which models one table
  // pair.
  auto replaceAll = [](std::string text, const std::string& from, const std::string& to) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(from, start)) != std::string::npos;
         start = at + from.size()) {
      out.append(text, start, at - start).append(to);
    }
    return out.append(text, start);
  };
  // Reference model: split at the last dot, apply each pair of the three tables in list order
  // across the base, then rejoin. As in Replace_Other, an empty extension drops the dot, so "."
  // gives "".
  auto reference = [&](const std::string& name) {
    const std::size_t dot = name.rfind('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    auto apply = [&](const auto& table) {
      for (const rules::WidthPair& p : table) {
        const std::u32string from =
            p.source[1] ? std::u32string{p.source[0], p.source[1]} : std::u32string{p.source[0]};
        base = replaceAll(base, Cp(from), Cp(std::u32string(1, p.target)));
      }
    };
    apply(rules::kWidthDigits);
    apply(rules::kWidthLatin);
    apply(rules::kWidthKatakana);
    return ext.empty() ? base : base + "." + ext;
  };

  // The marks appear twice so that pairs of marks come up often. Half-width kana, full-width kana,
  // full-width letters and digits and the dot make neighbouring pairs collide.
  const std::u32string alphabet =
      U"\uFF76\uFF8A\uFF9C\uFF71\uFF70\uFF73\uFF9E\uFF9E\uFF9F\u30AB\u30CF\u30A6\u30AC\u30EF"
      U"\uFF21\uFF41\uFF10\uFF3F.x";
  // The fixed seed gives the same 20000 names on every run, so a failure reproduces.
  std::mt19937 rng(20240613);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  // Names have 0 to 8 characters, so the empty name is included.
  std::uniform_int_distribution<int> length(0, 8);
  for (int round = 0; round < 20000; ++round) {
    std::u32string name;
    for (int i = length(rng); i > 0; --i) name.push_back(alphabet[pick(rng)]);
    const std::string utf8 = Cp(name);
    // ASSERT stops at the first mismatch and prints the name that caused it.
    ASSERT_EQ(rules::Replace_Other(utf8), reference(utf8)) << "input: " << utf8;
  }
}

// Only the part after the last dot is lowercased, with full case mapping, and .jpeg in any case
// becomes .jpg. A name without a dot keeps its form, and so does .jpeg followed by more text. A
// trailing dot stays, unlike in Replace_Other.
TEST(WidthRules, ConvertExtensionsLowerCase) {
  ExpectCases(&rules::Convert_ExtensionsLowerCase,
              {
                  {"", ""},
                  {"Photo.JPG", "Photo.jpg"},
                  {"IMG_0001.JPEG", "IMG_0001.jpg"},
                  {"a.Jpeg", "a.jpg"},
                  {"a.jpeg", "a.jpg"},
                  {"archive.tar.GZ", "archive.tar.gz"},
                  {"README", "README"},
                  {"name.", "name."},
                  {".JPEG", ".jpg"},
                  {"Ärger.ÖL", "Ärger.öl"},
                  {"x.jpeg.bak", "x.jpeg.bak"},
                  {"BASE.Txt", "BASE.txt"},
                  // Full mapping: dotted capital I keeps its dot as U+0307.
                  {Cp(U"x.\u0130"), Cp(U"x.i\u0307")},
                  // Final sigma, decided within the extension alone.
                  {Cp(U"x.\u0391\u03A3"), Cp(U"x.\u03B1\u03C2")},
                  {Cp(U"x.\u03A3\u0391"), Cp(U"x.\u03C3\u03B1")},
                  {Cp(U"\u0391\u03A3.\u03A3"), Cp(U"\u0391\u03A3.\u03C3")},
              });
}

// Overview example, after the number symbol rule turned «①» into «_1».
TEST(WidthRules, WorkedExampleReplaceOtherThenLowerCaseExtension) {
  // The base is full-width Report, an ideographic space and _1. Only the six letters narrow; the
  // space and the .PDF extension stay.
  const std::string name = Cp(U"\uFF32\uFF45\uFF50\uFF4F\uFF52\uFF54\u3000_1.PDF");
  const std::string widened = rules::Replace_Other(name);
  EXPECT_EQ(widened, Cp(U"Report\u3000_1.PDF"));
  EXPECT_EQ(rules::Convert_ExtensionsLowerCase(widened), Cp(U"Report\u3000_1.pdf"));
  // Replace_Other leaves a circled digit untouched; number symbols belong to another rule.
  EXPECT_EQ(rules::Replace_Other(Cp(U"\uFF32\uFF45\uFF50\uFF4F\uFF52\uFF54\u3000\u2460.PDF")),
            Cp(U"Report\u3000\u2460.PDF"));
}

// Needs UnicodeNormalization::NFKC.
TEST(WidthRules, ConvertNfkc) {
  // Full NFKC over the whole name, extension included, unlike Replace_Other: the circled one
  // becomes 1 and ㈱ becomes (株).
  ExpectCases(&rules::Convert_NFKC, {
                                        {"", ""},
                                        {"abc_123 x", "abc_123 x"},
                                        {"ＡＢＣ①.ＴＸＴ", "ABC1.TXT"},
                                        {"ｶﾞ", "ガ"},
                                        {Cp(U"\uFB01le"), "file"},
                                        {"㈱", "(株)"},
                                        {Cp(U"x\u0591\u05B0"), Cp(U"x\u05B0\u0591")},
                                    });
}

// Each rule returns invalid UTF-8 byte for byte, even when the valid part alone would be
// converted.
TEST(WidthRules, InvalidUtf8ComesBackUnchanged) {
  struct Invalid {
    Rule rule;
    std::string input;
  };
  const std::vector<Invalid> cases = {
      {&rules::Resolve_Undesirable_CJK_Characters, "\xFF" + Cp(U"\u2F00")},
      {&rules::Resolve_Undesirable_CJK_Characters, "a\xE2\xBC"},  // truncated radical
      {&rules::Convert_CompatibilityIdeographs, "\xFF" + Cp(U"\uFA19")},
      {&rules::Convert_CompatibilityIdeographs, "\xED\xA0\x80"},  // surrogate
      {&rules::Replace_Other, "\xFF" + Cp(U"\uFF76\uFF9E")},
      {&rules::Replace_Other, "\xC0\xAF."},  // overlong, trailing dot
      {&rules::Replace_Other, "a\xEF\xBD"},  // truncated half-width kana
      {&rules::Convert_ExtensionsLowerCase, "\xFF.PDF"},
      {&rules::Convert_ExtensionsLowerCase, "a.\xC3"},
      {&rules::Convert_ExtensionsLowerCase, "a.jpeg\x80"},
      {&rules::Convert_NFKC, "\xFF" + Cp(U"\uFF21")},
  };
  // Each result is compared with its own input.
  for (const Invalid& c : cases) EXPECT_EQ(c.rule(c.input), c.input);
}

}  // namespace
