// Random names of every kind through every rule: nothing throws, nothing
// breaks UTF-8, and composition keeps the protected characters in place.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../RuleFunctions.h"
#include "engine/Pattern.h"
#include "engine/RuleCatalogue.h"
#include "engine/UnicodeNormalization.h"
#include "engine/Utf8.h"
#include "engine/rules/Rules.h"

namespace {

using Range = std::pair<char32_t, char32_t>;

// Families of characters that names are made of, each a list of ranges.
const std::vector<std::vector<Range>>& Families() {
  // Built once as a function-local static. A name's characters pick a family with equal chance,
  // then one of its inclusive ranges, so small families such as the separators turn up as often as
  // the whole BMP.
  static const std::vector<std::vector<Range>> families = {
      {{0x20, 0x7E}},                                          // ASCII
      {{'.', '.'}, {'-', '-'}, {'_', '_'}, {' ', ' '}},        // separators
      {{'A', 'Z'}, {'a', 'z'}, {0xC0, 0x17F}},                 // Latin
      {{0x300, 0x36F}, {0x3099, 0x309A}, {0xFE00, 0xFE0F}},    // marks
      {{0x4E00, 0x9FFF}, {0x3400, 0x4DBF}},                    // CJK
      {{0x3041, 0x3096}, {0x30A1, 0x30FA}, {0xFF61, 0xFF9F}},  // kana
      {{0xFF01, 0xFF5E}, {0xFFE0, 0xFFE6}},                    // full width
      {{0x0340, 0x0344},
       {0x0958, 0x095F},
       {0x1F71, 0x1F7D},
       {0x2126, 0x212B},
       {0x2329, 0x232A},
       {0xF900, 0xFA0D},
       {0xFB1D, 0xFB1F},
       {0x1D15E, 0x1D164},
       {0x2F800, 0x2FA1D}},  // protected and near
      {{0x1F300, 0x1F64F},
       {0x1F3FB, 0x1F3FF},
       {0x200D, 0x200D},
       {0x1F1E6, 0x1F1FF},
       {0xE0020, 0xE007F}},  // emoji
      {{0x00, 0x1F},
       {0x7F, 0xA0},
       {0xAD, 0xAD},
       {0x2000, 0x200F},
       {0x2028, 0x2029},
       {0x3000, 0x3000},
       {0xFEFF, 0xFEFF},
       {0x2060, 0x206F}},                                            // control and blank
      {{0xE000, 0xF8FF}, {0xF0000, 0xFFFFD}, {0x100000, 0x10FFFD}},  // private use
      {{0x2460, 0x24FF}, {0x2160, 0x217F}, {0x3220, 0x32BF}, {0x2776, 0x2793}},  // numbers
      {{0x10000, 0x10FFFF}},               // anything above the BMP
      {{0x80, 0xD7FF}, {0xE000, 0xFFFF}},  // anything in the BMP
  };
  return families;
}

// Builds a name of zero to nineteen code points, so empty names occur. A drawn surrogate is
// dropped instead of encoded, which can make the name shorter.
std::string RandomName(std::mt19937_64& random) {
  const auto& families = Families();
  std::string name;
  const int length = static_cast<int>(random() % 20);
  for (int i = 0; i < length; ++i) {
    const auto& ranges = families[random() % families.size()];
    const Range& range = ranges[random() % ranges.size()];
    const char32_t cp =
        range.first + static_cast<char32_t>(random() % (range.second - range.first + 1));
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    Utf8::Append(name, cp);
  }
  return name;
}

// The protected characters of a name, in order.
std::vector<std::string> ProtectedSequence(const Pattern::Compiled& cls, std::string_view text) {
  // Searches repeatedly from `pos`. match[0] and match[1] are the start and end offsets of one
  // match, and the next search resumes at the end of the last.
  std::vector<std::string> found;
  std::size_t match[2];
  std::size_t pos = 0;
  while (pos < text.size() && cls.Search(text, pos, match, 1)) {
    found.emplace_back(text.substr(match[0], match[1] - match[0]));
    pos = match[1];
  }
  return found;
}

// Pairs a rule with the name shown in failure messages.
struct Step {
  std::string name;
  RuleCatalogue::RuleFunction function;
};

// Every catalogue rule plus three normalization functions, so each one gets the same random and
// invalid-input checks.
std::vector<Step> AllSteps() {
  std::vector<Step> steps;
  for (const auto& rule : RuleCatalogue::Rules())
    steps.push_back({rule.functionName, rule.function});
  steps.push_back({"UnicodeNormalization.NFC_Safety", UnicodeNormalization::NFC_Safety});
  steps.push_back({"UnicodeNormalization.NFC_SafetyMore2", UnicodeNormalization::NFC_SafetyMore2});
  steps.push_back({"UnicodeNormalization.NFKC", UnicodeNormalization::NFKC});
  return steps;
}

TEST(RuleProperty, RandomNamesStayValidAndKeepProtectedCharacters) {
  const std::vector<Step> steps = AllSteps();
  for (const Step& step : steps) {
    EXPECT_EQ(step.function(""), "") << step.name;
  }
  // Both classes are compiled once. If either fails to compile, the test stops, since every later
  // comparison uses them.
  const Pattern::Compiled full(UnicodeNormalization::kFullProtectionClass);
  const Pattern::Compiled reduced(UnicodeNormalization::kReducedProtectionClass);
  ASSERT_TRUE(full.ok() && reduced.ok());

  // A fixed seed makes a failing name come back on every run.
  std::mt19937_64 random(20240613);
  int failures = 0;
  // Stops after ten failures so that one bug does not flood the output across 200000 names.
  for (int round = 0; round < 200000 && failures < 10; ++round) {
    const std::string name = RandomName(random);
    for (const Step& step : steps) {
      std::string out;
      // An exception is caught for each step, so the remaining steps still run on the same name.
      try {
        out = step.function(name);
      } catch (const std::exception& e) {
        ADD_FAILURE() << step.name << " threw " << e.what() << " on \"" << name << "\"";
        ++failures;
        continue;
      }
      if (!Utf8::IsValid(out)) {
        ADD_FAILURE() << step.name << " gave invalid UTF-8 for \"" << name << "\"";
        ++failures;
      }
    }
    // NFC_Safety must keep the full-class matches identical and in order, and a second pass over
    // its output must change nothing.
    const std::string composed = UnicodeNormalization::NFC_Safety(name);
    if (ProtectedSequence(full, composed) != ProtectedSequence(full, name) ||
        UnicodeNormalization::NFC_Safety(composed) != composed) {
      ADD_FAILURE() << "NFC_Safety moved a protected character in \"" << name << "\"";
      ++failures;
    }
    // NFC_SafetyMore2 is held only to the reduced class and is not checked for a stable second
    // pass.
    const std::string composed2 = UnicodeNormalization::NFC_SafetyMore2(name);
    if (ProtectedSequence(reduced, composed2) != ProtectedSequence(reduced, name)) {
      ADD_FAILURE() << "NFC_SafetyMore2 moved a protected character in \"" << name << "\"";
      ++failures;
    }
  }
}

TEST(RuleProperty, InvalidUtf8ComesBackUnchanged) {
  const std::vector<std::string> invalid = {
      "\xFF",
      "abc\xC3",
      "\xED\xA0\x80.txt",
      "\xC0\xAF",
      "  \xF5\x80\x80\x80 .TXT ",
      "\xE2\x91\xA0\x80 - .pdf",
      "\xEF\xBC\xA1\xFE\t\xE3\x81\x8B\xE3\x82\x99.JPG",
      "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F.png",
  };
  // Every step, on every invalid name, must neither throw nor change a byte.
  for (const Step& step : AllSteps()) {
    for (const std::string& name : invalid) {
      std::string out;
      EXPECT_NO_THROW(out = step.function(name)) << step.name;
      EXPECT_EQ(out, name) << step.name;
    }
  }
}

// Every public rule function over every one- and two-byte input, each held in
// a heap block of exactly its size so that AddressSanitizer sees a read past
// the end (a std::string would hide one behind its terminating NUL).
TEST(RuleProperty, EveryOneAndTwoByteInputIsSafe) {
  const std::vector<RuleFunctions::Function> functions = RuleFunctions::All();
  int failures = 0;
  for (std::size_t length = 1; length <= 2; ++length) {
    // Length 1 covers bits 0 to 255 and length 2 covers 0 to 65535. The low byte goes first in
    // `value`, so each two-byte pattern appears exactly once.
    for (std::uint32_t bits = 0; bits < (1u << (8 * length)) && failures < 10; ++bits) {
      const char value[2] = {static_cast<char>(bits), static_cast<char>(bits >> 8)};
      const auto bytes = std::make_unique<char[]>(length);
      std::memcpy(bytes.get(), value, length);
      const std::string_view name(bytes.get(), length);
      // Validity sets the expectation: valid input must give valid UTF-8, and invalid input must
      // come back unchanged.
      const bool valid = Utf8::IsValid(name);
      for (const RuleFunctions::Function& f : functions) {
        const std::string out = f.apply(name);
        if (valid ? !Utf8::IsValid(out) : out != name) {
          ADD_FAILURE() << f.name << " on bytes " << std::hex << bits << " gave \"" << out << "\"";
          ++failures;
        }
        // The in-place form and the pre-check are compared only on valid input, and only for
        // functions that have an in-place form.
        if (!valid || f.inPlace == nullptr) continue;
        std::string inPlace;
        // If inPlace reports a change, its result must equal apply's output. If it reports none,
        // apply must also have left the name unchanged.
        if (f.inPlace(name, inPlace) ? inPlace != out : out != name) {
          ADD_FAILURE() << f.name << ": in-place form differs on bytes " << std::hex << bits;
          ++failures;
        }
        // mayChange may answer true without a change happening, but false must mean apply leaves
        // the name as it was.
        if (!f.mayChange(name) && out != name) {
          ADD_FAILURE() << f.name << ": the pre-check missed a change on bytes " << std::hex
                        << bits;
          ++failures;
        }
      }
    }
  }
}

}  // namespace
