// The in-place forms of the rules (rules::InPlace) and the rename simulation that
// runs on them, held to the public rule functions and to the simulation's
// algorithm written out with those functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/RegEx.h"
#include "engine/RenameSimulation.h"
#include "engine/RuleCatalogue.h"
#include "engine/UnicodeNormalization.h"
#include "engine/UnicodeNormalizationInPlace.h"
#include "engine/Utf8.h"

namespace {

using Range = std::pair<char32_t, char32_t>;

// Pieces that names of the benchmark corpus are made of, and the characters
// that the rules look for, with line breaks and dots among them.
const std::vector<std::vector<Range>>& Families() {
  static const std::vector<std::vector<Range>> families = {
      {{'a', 'z'}, {'A', 'Z'}, {'0', '9'}},                    // ASCII words
      {{' ', ' '}, {'.', '.'}, {'-', '-'}, {'_', '_'}},        // separators
      {{0x3041, 0x3096}, {0x30A1, 0x30FA}, {0x4E00, 0x9FFF}},  // Japanese
      {{0xFF61, 0xFF9F}},                                      // half-width kana
      {{0xFF01, 0xFF5E}, {0x3000, 0x3000}},                    // full width
      {{0x0300, 0x036F}, {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xE0100, 0xE0101}},      // marks
      {{0x1F300, 0x1F64F}, {0x1F3FB, 0x1F3FF}, {0x1F1E6, 0x1F1FF}, {0x200D, 0x200D}},  // emoji
      {{0x2460, 0x24FF}, {0x2160, 0x217F}, {0x3220, 0x32BF}, {0x2776, 0x2793}},        // numbers
      {{'/', '/'}, {'\\', '\\'}, {':', ':'}, {'*', '*'}, {'?', '?'}, {0xA5, 0xA5}},    // Windows
      {{0x00, 0x1F},
       {0x7F, 0xA0},
       {0xAD, 0xAD},
       {0x2000, 0x200F},
       {0x2028, 0x2029},
       {0x2060, 0x206F},
       {0xFEFF, 0xFEFF},
       {0x85, 0x85}},  // controls, blanks, line breaks
      {{0x2010, 0x2015}, {0xFF0D, 0xFF0D}, {0xFF3F, 0xFF3F}, {0xFF0F, 0xFF0F}},  // hyphens
      {{0xE000, 0xE010}, {0xF0000, 0xF0004}, {0xF900, 0xFAD9}, {0x2F800, 0x2FA1D}},
      {{0x2F00, 0x2FD5}, {0x2E80, 0x2EF3}, {0xFE10, 0xFE48}, {0x2126, 0x212B}},  // radicals
      {{0x0340, 0x0344}, {0x1F71, 0x1F7D}, {0x1D15E, 0x1D164}, {0xC0, 0x24F}},
  };
  return families;
}

std::string RandomName(std::mt19937_64& random) {
  const auto& families = Families();
  std::string name;
  const int length = static_cast<int>(random() % 24);
  for (int i = 0; i < length; ++i) {
    const auto& ranges = families[random() % families.size()];
    const Range& range = ranges[random() % ranges.size()];
    const char32_t cp =
        range.first + static_cast<char32_t>(random() % (range.second - range.first + 1));
    Utf8::Append(name, cp);
  }
  if (random() % 4 == 0) name += random() % 2 ? ".JPEG" : ".txt";
  return name;
}

std::string Describe(const std::string& name) {
  std::string out;
  std::size_t pos = 0;
  while (pos < name.size()) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X ", static_cast<unsigned>(Utf8::Next(name, pos)));
    out += buffer;
  }
  return out;
}

// Every rule's in-place form gives what its public function gives, and its
// pre-check never says "cannot change" of a name that changes. The output
// buffer is reused and starts with stale text, as it does in the simulation.
TEST(InPlaceForm, AgreeWithThePublicFunctions) {
  std::mt19937_64 random(20240613);
  std::string out = "stale text from an earlier name";
  int failures = 0;
  for (int round = 0; round < 30000 && failures < 10; ++round) {
    const std::string name = RandomName(random);
    for (const RuleCatalogue::Rule& rule : RuleCatalogue::Rules()) {
      const std::string expected = rule.function(name);
      const std::string got = rule.inPlace(name, out) ? out : name;
      if (got != expected) {
        ADD_FAILURE() << rule.functionName << " of " << Describe(name)
                      << "\n  in place: " << Describe(got)
                      << "\n  public:   " << Describe(expected);
        ++failures;
      }
      if (!rule.mayChange(name) && expected != name) {
        ADD_FAILURE() << rule.functionName << ": the pre-check missed a change of "
                      << Describe(name);
        ++failures;
      }
    }
    const std::string composed = UnicodeNormalization::NFC_Safety(name);
    if ((UnicodeNormalization::InPlace::NFC_Safety(name, out) ? out : name) != composed) {
      ADD_FAILURE() << "NFC_Safety of " << Describe(name);
      ++failures;
    }
  }
}

// The simulation written out from its algorithm with the public functions:
// compose, every enabled rule in order with an exact comparison, then the four
// tidy steps on a changed name. Names that are not UTF-8 and results holding
// "/" or NUL get no proposal.
RenameSimulation::NameResult Reference(const std::string& current,
                                       const RuleCatalogue::Checks& checks) {
  RenameSimulation::NameResult r;
  if (!Utf8::IsValid(current)) return r;
  const std::string base = UnicodeNormalization::NFC_Safety(current);
  std::string result = base;
  for (const RuleCatalogue::Rule& rule : RuleCatalogue::Rules()) {
    if (!checks[rule.row]) continue;
    std::string next = rule.function(result);
    if (next != result) r.hits[rule.row] = true;
    result = std::move(next);
  }
  if (result == base || (!result.empty() && result[0] == '.') ||
      result.find('/') != std::string::npos || result.find('\0') != std::string::npos) {
    return r;
  }
  result = RegExMBSGeneral::RegExMBS_ReplaceAll(result, "--+", "-", false);
  result = RegExMBSGeneral::RegExMBS_ReplaceAll(result, "__+", "_", false);
  for (const auto& [from, to] : {std::pair{"-_", "-"}, std::pair{"_-", "-"}}) {
    std::string replaced;
    for (std::size_t pos = 0; pos < result.size();) {
      if (result.compare(pos, 2, from) == 0) {
        replaced += to;
        pos += 2;
      } else {
        replaced += result[pos++];
      }
    }
    result = std::move(replaced);
  }
  r.proposal = result;
  r.enablesRun = true;
  return r;
}

TEST(InPlaceForm, SimulationEqualsTheAlgorithmOnThePublicFunctions) {
  std::mt19937_64 random(77);
  RuleCatalogue::Checks allOn;
  allOn.fill(true);
  std::vector<TargetEntry> entries;
  std::vector<RenameSimulation::NameResult> expected;
  RenameSimulation::Hits expectedHits{};
  bool expectedEnabled = false;
  int failures = 0;
  for (int round = 0; round < 20000 && failures < 10; ++round) {
    std::string name = RandomName(random);
    if (round % 50 == 0) name += "\xFF";  // not UTF-8
    RuleCatalogue::Checks checks;
    if (round % 3 == 0) {
      checks = RuleCatalogue::DefaultChecks();
    } else if (round % 3 == 1) {
      checks = allOn;
    } else {
      const std::uint64_t bits = random();
      for (std::size_t k = 0; k < checks.size(); ++k) checks[k] = (bits >> k & 1) != 0;
    }
    const RenameSimulation::NameResult want = Reference(name, checks);
    const RenameSimulation::NameResult got = RenameSimulation::SimulateName(name, checks);
    if (got.proposal != want.proposal || got.hits != want.hits ||
        got.enablesRun != want.enablesRun) {
      ADD_FAILURE() << "checks " << round % 3 << ", name " << Describe(name)
                    << "\n  simulation: " << Describe(got.proposal)
                    << "\n  reference:  " << Describe(want.proposal);
      ++failures;
    }
    // The same names as one list under the default rules.
    TargetEntry entry;
    entry.currentName = name;
    entry.proposedName = "stale";
    entry.enabled = round % 7 != 0;
    entries.push_back(entry);
    RenameSimulation::NameResult listWant;
    if (entry.enabled) listWant = Reference(name, RuleCatalogue::DefaultChecks());
    for (std::size_t k = 0; k < expectedHits.size(); ++k) expectedHits[k] |= listWant.hits[k];
    expectedEnabled |= listWant.enablesRun;
    expected.push_back(listWant);
  }
  const RenameSimulation::Result result =
      RenameSimulation::Run(entries, RuleCatalogue::DefaultChecks());
  EXPECT_EQ(result.hits, expectedHits);
  EXPECT_EQ(result.renameEnabled, expectedEnabled);
  for (std::size_t i = 0; i < entries.size() && failures < 10; ++i) {
    if (entries[i].proposedName != expected[i].proposal) {
      ADD_FAILURE() << "list entry " << i << ": " << Describe(entries[i].currentName);
      ++failures;
    }
  }
}

}  // namespace
