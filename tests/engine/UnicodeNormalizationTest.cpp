// Normalization forms, the protection classes and composition that keeps
// protected characters in place.
#include <gtest/gtest.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Pattern.h"
#include "engine/UnicodeNormalization.h"
#include "engine/UnicodeNormalizationInPlace.h"
#include "engine/Utf8.h"

namespace UN = UnicodeNormalization;

namespace {

// Builds UTF-8 from a list of code points, so tests can spell out base letters followed by
// combining marks.
std::string U8(std::initializer_list<char32_t> cps) {
  std::string out;
  for (char32_t cp : cps) Utf8::Append(out, cp);
  return out;
}

// Surrogates are skipped because they are not valid as UTF-8 characters.
bool IsSurrogate(char32_t cp) {
  return cp >= 0xD800 && cp <= 0xDFFF;
}

// Code points matched by a one-character class, in ascending order.
std::vector<char32_t> Members(const char* cls) {
  // Compiles the class once, then tries every non-surrogate code point. That is over a million
  // matches per call, which is why the two accessors below cache the result.
  const Pattern::Compiled pattern(cls);
  EXPECT_TRUE(pattern.ok()) << pattern.error();
  std::vector<char32_t> members;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (!IsSurrogate(cp) && pattern.Matches(Utf8::Encode(cp))) members.push_back(cp);
  }
  return members;
}

// The static local makes the full scan run once per test binary, however many tests use it.
const std::vector<char32_t>& FullMembers() {
  static const std::vector<char32_t> members = Members(UN::kFullProtectionClass);
  return members;
}

const std::vector<char32_t>& ReducedMembers() {
  static const std::vector<char32_t> members = Members(UN::kReducedProtectionClass);
  return members;
}

struct SafetyCase {
  const char* what;
  std::string name;
  // Expected output of NFC_Safety, which keeps every character of the full protection class.
  std::string safety;  // NFC_Safety
  // Expected output of NFC_SafetyMore2, which keeps only the reduced class.
  std::string more2;   // NFC_SafetyMore2
};

TEST(UnicodeNormalization, ComposesButKeepsProtectedCharacters) {
  // ga is the single precomposed kana, and kaMark is the same kana as a base plus a voicing mark.
  // Composing kaMark gives ga.
  const std::string ga = U8({0x304C});
  const std::string kaMark = U8({0x304B, 0x3099});
  const std::vector<SafetyCase> cases = {
      {"empty", "", "", ""},
      {"ASCII words", "Report_2024 final", "Report_2024 final", "Report_2024 final"},
      {"ASCII with a dot", "a.b-c", "a.b-c", "a.b-c"},
      {"decomposed kana", kaMark, ga, ga},
      {"compatibility ideograph", U8({0xFA19}) + kaMark, U8({0xFA19}) + ga, U8({0x795E}) + ga},
      {"Angstrom and Ohm", U8({0x212B, 0x2126}), U8({0x212B, 0x2126}), U8({0x212B, 0x2126})},
      {"grave tone mark", U8({'e', 0x0340}), U8({'e', 0x0340}), U8({'e', 0x0340})},
      {"ASCII K is no Kelvin sign", U8({'K', 0x0301}), U8({0x1E30}), U8({0x1E30})},
      {"nothing composes across a kept character", U8({0x212B, 0x0301}), U8({0x212B, 0x0301}),
       U8({0x212B, 0x0301})},
      {"a kept mark blocks its neighbours", U8({'a', 0x0340, 0x0301}), U8({'a', 0x0340, 0x0301}),
       U8({'a', 0x0340, 0x0301})},
      {"musical symbol", U8({0x1D15E, 'x'}), U8({0x1D15E, 'x'}), U8({0x1D157, 0x1D165, 'x'})},
      {"supplement ideograph", U8({0x2F800}), U8({0x2F800}), U8({0x4E3D})},
      {"already composed", "\u00E9t\u00E9.txt", "\u00E9t\u00E9.txt", "\u00E9t\u00E9.txt"},
  };
  // In the table, U+FA19, the musical symbol and the supplement ideograph change only under More2,
  // where U+FA19 becomes U+795E. Plain K plus an acute accent composes to U+1E30 under both,
  // because only the Kelvin sign is protected. A kept U+0340 stops the accent after it from
  // joining the a before it.
  for (const SafetyCase& c : cases) {
    EXPECT_EQ(UN::NFC_Safety(c.name), c.safety) << c.what;
    EXPECT_EQ(UN::NFC_SafetyMore2(c.name), c.more2) << c.what;
  }
}

TEST(UnicodeNormalization, PlainFormsAndTheirQuickTest) {
  // NFKC folds fullwidth letters and digits to ASCII.
  EXPECT_EQ(UN::NFKC("\uFF21\uFF22\uFF23\uFF11\uFF12\uFF13"), "ABC123");
  EXPECT_EQ(UN::NFKC(""), "");
  EXPECT_EQ(UN::NFC(""), "");
  // Plain NFC does replace the Angstrom sign with the ordinary letter, unlike the Safety forms in
  // the table above.
  EXPECT_EQ(UN::NFC(U8({0x212B})), U8({0x00C5}));
  EXPECT_EQ(UN::Form("NFD", U8({0x304C})), U8({0x304B, 0x3099}));
  // NFKD reduces a circled digit to the plain digit.
  EXPECT_EQ(UN::Form("NFKD", "\u2460"), "1");
  EXPECT_EQ(UN::Form("NFD", ""), "");
  // Text that passes the quick test is its own normal form in every form.
  for (const char* form : {"NFC", "NFD", "NFKC", "NFKD"}) {
    // Word, space and control characters, and U+2028, come back unchanged under all four forms.
    EXPECT_EQ(UN::Form(form, "abc DEF_09\t\r\n"), "abc DEF_09\t\r\n") << form;
    EXPECT_EQ(UN::Form(form, "abc\u2028"), "abc\u2028") << form;
  }
}

TEST(UnicodeNormalization, TwelveDistinctProtectedCharactersComeBackInPlace) {
  const std::vector<char32_t> kept = {0x2126, 0x212B, 0x212A, 0x0340, 0x0958, 0xFA19,
                                      0x1F71, 0x2329, 0x232A, 0x037E, 0x0387, 0x2ADC};
  // Digits right after the second and the eleventh, and composable text
  // around them, are where look-alike tokens would go wrong.
  std::string name;
  // Each kept character is followed by a decomposed kana that must compose in the result.
  std::string expected;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    name += U8({kept[i]});
    expected += U8({kept[i]});
    // A token of index 1 followed by the text "0" reads like index 10. The result must still put
    // each character back where it was.
    if (i == 1 || i == 10) {
      name += "0";
      expected += "0";
    }
    name += U8({0x304B, 0x3099});
    expected += U8({0x304C});
  }
  // The tail puts kept[1] before '1', which reads like index 11, and kept[10] before 'A' plus a
  // ring. The ring composes with A into U+00C5 while the kept characters stay.
  name += U8({kept[1], '1', kept[10], 'A', 0x030A});
  expected += U8({kept[1], '1', kept[10], 0x00C5});
  EXPECT_EQ(UN::NFC_Safety(name), expected);
}

TEST(UnicodeNormalization, EveryProtectedCharacterIsKeptAndOnlyTheReducedOnesByMore2) {
  const std::set<char32_t> reduced(ReducedMembers().begin(), ReducedMembers().end());
  for (char32_t cp : FullMembers()) {
    // Each protected character is given a following acute accent it might compose with, between
    // ASCII letters.
    const std::string name = "a" + U8({cp, 0x0301}) + "b";
    EXPECT_EQ(UN::NFC_Safety(name), name) << std::hex << static_cast<std::uint32_t>(cp);
    const std::string expected =
        reduced.count(cp) != 0 ? name : "a" + UN::Form("NFC", U8({cp, 0x0301})) + "b";
    EXPECT_EQ(UN::NFC_SafetyMore2(name), expected) << std::hex << static_cast<std::uint32_t>(cp);
  }
}

// The protection classes are exactly NFC_Quick_Check = No, and the reduced
// class is that without the compatibility ideographs and musical symbols.
TEST(UnicodeNormalization, ProtectionClassesMatchTheUnicodeData) {
  // The build supplies the path to the derived normalization properties file.
  std::ifstream in(QUILLANE_DERIVED_NORMALIZATION_PROPS);
  ASSERT_TRUE(in) << "missing " << QUILLANE_DERIVED_NORMALIZATION_PROPS;
  std::set<char32_t> quickCheckNo;
  std::string line;
  while (std::getline(in, line)) {
    // Drops everything from '#' on, and the fields are then split at ';' with all whitespace
    // removed.
    line = line.substr(0, line.find('#'));
    std::vector<std::string> fields;
    std::stringstream split(line);
    std::string field;
    while (std::getline(split, field, ';')) {
      field.erase(std::remove_if(field.begin(), field.end(),
                                 [](unsigned char c) { return std::isspace(c) != 0; }),
                  field.end());
      fields.push_back(field);
    }
    // Only lines with exactly three fields that give NFC_QC as N are used; all other lines are
    // skipped.
    if (fields.size() != 3 || fields[1] != "NFC_QC" || fields[2] != "N") continue;
    const std::size_t dots = fields[0].find("..");
    // The first field is a single hex code point or a "first..last" range. Without "..", last
    // equals first, so one code point is inserted.
    const char32_t first = std::stoul(fields[0].substr(0, dots), nullptr, 16);
    const char32_t last =
        dots == std::string::npos ? first : std::stoul(fields[0].substr(dots + 2), nullptr, 16);
    for (char32_t cp = first; cp <= last; ++cp) quickCheckNo.insert(cp);
  }
  const std::set<char32_t> full(FullMembers().begin(), FullMembers().end());
  // Checking the count first guards against a file that was only partly read.
  EXPECT_EQ(quickCheckNo.size(), 1120u);
  EXPECT_EQ(full, quickCheckNo);

  std::set<char32_t> expectedReduced;
  for (char32_t cp : full) {
    // The reduced class is the full class minus the two compatibility ideograph blocks and the two
    // musical symbol ranges.
    const bool ideograph = (cp >= 0xF900 && cp <= 0xFAD9) || (cp >= 0x2F800 && cp <= 0x2FA1D);
    const bool musical = (cp >= 0x1D15E && cp <= 0x1D164) || (cp >= 0x1D1BB && cp <= 0x1D1C0);
    if (!ideograph && !musical) expectedReduced.insert(cp);
  }
  EXPECT_EQ(ReducedMembers().size(), 105u);
  EXPECT_EQ(std::set<char32_t>(ReducedMembers().begin(), ReducedMembers().end()), expectedReduced);
}

// The hiding method of the original design: every distinct protected
// character is replaced by a token, UUID + index, before composing and put
// back afterwards, last index first. It is exact for up to ten characters.
std::string TokenMethod(const std::string& name, const char* cls) {
  if (name.empty()) return "";
  // A name matching only word and space characters is returned unchanged before any token work.
  if (UN::Mach_TreatAsOneLIne(name, R"(^[\w\s]+$)", 0, true)) return name;
  // One UUID per call keeps the tokens distinct from anything already in the name.
  const std::string uuid = UN::GetUUID();
  std::vector<std::string> hidden;
  std::string work = name;
  for (;;) {
    // Returns the first protected character still in work. Earlier ones are already replaced by
    // tokens, so each pass finds a new distinct character, and an empty result ends the loop.
    const std::string found = UN::MachStr(work, cls, 0, true);
    if (found.empty()) break;
    const std::string token = uuid + std::to_string(hidden.size());
    hidden.push_back(found);
    // Searching resumes after the inserted token, so the token's own text is never searched again.
    for (std::size_t pos = work.find(found); pos != std::string::npos;
         pos = work.find(found, pos + token.size())) {
      work.replace(pos, found.size(), token);
    }
  }
  work = UN::NFC(work);
  // Tokens are restored from the highest index down. A token such as uuid+"10" is therefore put
  // back before uuid+"1" could match its first part.
  for (std::size_t n = hidden.size(); n-- > 0;) {
    const std::string token = uuid + std::to_string(n);
    for (std::size_t pos = work.find(token); pos != std::string::npos;
         pos = work.find(token, pos + hidden[n].size())) {
      work.replace(pos, token.size(), hidden[n]);
    }
  }
  return work;
}

TEST(UnicodeNormalization, AgreesWithTheTokenMethodUpToTenProtectedCharacters) {
  // Base letters from several scripts and some precomposed letters, next to combining marks from
  // the same scripts, so that composition actually happens around the protected characters.
  const std::vector<char32_t> plain = {'a',    'e',    'A',    'K',    'o',    '1',    '0',
                                       '-',    ' ',    0x304B, 0x306F, 0x30A6, 0x1100, 0x1161,
                                       0x11A8, 0x0915, 0x05D0, 0x03B1, 0x0F40, 0x00C5, 0x1E30};
  const std::vector<char32_t> marks = {0x0300, 0x0301, 0x0308, 0x030A, 0x0323,  0x0327,
                                       0x0342, 0x0345, 0x3099, 0x309A, 0x093C,  0x05B7,
                                       0x05BC, 0x0F71, 0x0F72, 0x0FB7, 0x1D165, 0x1D16E};
  // The fixed seed makes any failing name reproducible.
  std::mt19937 random(1123);
  const std::vector<char32_t>& protectedPool = FullMembers();
  for (int round = 0; round < 10000; ++round) {
    // Up to ten distinct protected characters, each possibly repeated.
    std::vector<char32_t> chosen(1 + random() % 10);
    for (char32_t& cp : chosen) cp = protectedPool[random() % protectedPool.size()];
    std::string name;
    const int length = static_cast<int>(random() % 14);
    for (int i = 0; i < length; ++i) {
      // Each position is a plain character, a mark, or one of the chosen protected characters,
      // each with equal odds.
      switch (random() % 3) {
        case 0:
          Utf8::Append(name, plain[random() % plain.size()]);
          break;
        case 1:
          Utf8::Append(name, marks[random() % marks.size()]);
          break;
        default:
          Utf8::Append(name, chosen[random() % chosen.size()]);
          break;
      }
    }
    // ASSERT stops at the first mismatch and prints the name that caused it.
    ASSERT_EQ(UN::NFC_Safety(name), TokenMethod(name, UN::kFullProtectionClass)) << name;
    ASSERT_EQ(UN::NFC_SafetyMore2(name), TokenMethod(name, UN::kReducedProtectionClass)) << name;
  }
}

TEST(UnicodeNormalization, GetUUIDIsARandomUpperCaseUUID) {
  const std::string a = UN::GetUUID();
  const std::string b = UN::GetUUID();
  ASSERT_EQ(a.size(), 36u);
  EXPECT_NE(a, b);
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Hyphens sit at offsets 8, 13, 18 and 23, giving groups of 8-4-4-4-12 hex digits.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(a[i], '-') << a;
    } else {
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(a[i])) || (a[i] >= 'A' && a[i] <= 'F'))
          << a;
    }
  }
  // Version 4 (random), in the RFC 4122 variant.
  EXPECT_EQ(a[14], '4') << a;
  // The variant character must be 8, 9, A or B.
  EXPECT_NE(std::string("89AB").find(a[19]), std::string::npos) << a;
}

// The quick scan that lets composition skip a name must never skip one that
// ICU would change, for any code point in any plane.
TEST(UnicodeNormalization, CandidateScanNeverSkipsAChange) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  ASSERT_TRUE(U_SUCCESS(status));
  // Runs ICU's UTF-8 normalization directly, appending to a string through a byte sink. This gives
  // a reference that does not depend on the code under test.
  auto normalized = [](const icu::Normalizer2* n, const std::string& text) {
    std::string out;
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode err = U_ZERO_ERROR;
    n->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink,
                     nullptr, err);
    return out;
  };
  int skippedNfc = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (IsSurrogate(cp)) continue;
    const std::string c = Utf8::Encode(cp);
    // The code point appears twice, after a letter and after a kana, so it meets different
    // neighbours on each side.
    const std::string text = "a" + c + "\u3042" + c;
    // Whenever the scan says a name can be skipped, ICU must leave it unchanged, and so must
    // NFC_Safety.
    if (!UN::MayNeedNfc(text)) {
      ++skippedNfc;
      ASSERT_EQ(normalized(nfc, text), text) << "U+" << std::hex << static_cast<uint32_t>(cp);
      ASSERT_EQ(UN::NFC_Safety(text), text);
    }
    if (!UN::MayNeedNfkc(text)) {
      ASSERT_EQ(normalized(nfkc, text), text) << "U+" << std::hex << static_cast<uint32_t>(cp);
    }
  }
  // More than a million skips shows the scan is not simply flagging every name.
  EXPECT_GT(skippedNfc, 1000000);  // the scan does skip the bulk of them
}

TEST(UnicodeNormalization, InvalidUtf8ComesBackUnchanged) {
  for (const std::string& bad : {std::string("a\xFF\xCC\x81"), std::string("\xC3"),
                                 std::string("\xED\xA0\x80x"), std::string("\xE3\x81\x8B\xCC")}) {
    // Each string holds an invalid sequence, some next to bytes that would otherwise compose.
    // Every function returns the input byte for byte instead of normalizing only the valid parts.
    EXPECT_EQ(UN::NFC_Safety(bad), bad);
    EXPECT_EQ(UN::NFC_SafetyMore2(bad), bad);
    EXPECT_EQ(UN::NFC(bad), bad);
    EXPECT_EQ(UN::NFKC(bad), bad);
    EXPECT_EQ(UN::Form("NFD", bad), bad);
  }
}

// Unicode's conformance file. Form's quick test returns ASCII word and
// space text as it is, which every form would give anyway.
std::string Field(const std::string& hexList) {
  // Turns a field of space-separated hex code points into UTF-8.
  std::stringstream in(hexList);
  std::string out;
  std::string hex;
  while (in >> hex) Utf8::Append(out, static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
  return out;
}

TEST(UnicodeNormalization, FormConformsToNormalizationTest) {
  std::ifstream in(QUILLANE_NORMALIZATION_TEST);
  // A missing file must not pass unnoticed: the conformance check is the
  // strongest test of the normalization, and scripts/install-deps.sh provides it.
  ASSERT_TRUE(in) << "NormalizationTest.txt not found at " << QUILLANE_NORMALIZATION_TEST
                  << " (Debian package unicode-data)";
  std::string line;
  // Part 1 lists every character that changes under some form, one per line.
  bool part1 = false;
  std::set<char32_t> listed;
  int lines = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '@') {
      // rfind from position 0 is a prefix test for the part header.
      part1 = line.rfind("@Part1", 0) == 0;
      continue;
    }
    std::vector<std::string> c;
    std::stringstream split(line);
    std::string field;
    // The five columns c1 to c5; anything after the fifth ';' is ignored.
    for (int i = 0; i < 5 && std::getline(split, field, ';'); ++i) c.push_back(Field(field));
    ASSERT_EQ(c.size(), 5u) << line;
    ++lines;
    if (part1) {
      std::size_t pos = 0;
      // Records the single code point that the part 1 line is about.
      listed.insert(Utf8::Next(c[0], pos));
    }
    // NFC of c1 to c3 gives c2 and NFD gives c3; NFC of c4 and c5 gives c4 and NFD gives c5; NFKC
    // of all five gives c4 and NFKD gives c5.
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(UN::Form("NFC", c[i]), c[1]) << line;
      ASSERT_EQ(UN::Form("NFD", c[i]), c[2]) << line;
    }
    for (int i = 3; i < 5; ++i) {
      ASSERT_EQ(UN::Form("NFC", c[i]), c[3]) << line;
      ASSERT_EQ(UN::Form("NFD", c[i]), c[4]) << line;
    }
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(UN::Form("NFKC", c[i]), c[3]) << line;
      ASSERT_EQ(UN::Form("NFKD", c[i]), c[4]) << line;
    }
  }
  // The line count shows the whole file was read, not just its header.
  EXPECT_GT(lines, 19000);
  // Every character not listed in part 1 is its own normal form.
  for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    // Characters not listed in part 1 must come back unchanged under all four forms; the loop
    // starts at U+0001.
    if (IsSurrogate(cp) || listed.count(cp) != 0) continue;
    const std::string x = Utf8::Encode(cp);
    for (const char* form : {"NFC", "NFD", "NFKC", "NFKD"}) {
      ASSERT_EQ(UN::Form(form, x), x)
          << form << " U+" << std::hex << static_cast<std::uint32_t>(cp);
    }
  }
}

}  // namespace
