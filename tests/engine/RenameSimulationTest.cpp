#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "engine/LegacyEncoding.h"
#include "engine/RenameSimulation.h"

namespace {

using RenameSimulation::Hits;
using RuleCatalogue::Checks;

Checks Only(std::initializer_list<std::size_t> rows) {
  Checks checks{};
  for (std::size_t row : rows) checks[row] = true;
  return checks;
}

Hits HitsOf(std::initializer_list<std::size_t> rows) {
  Hits hits{};
  for (std::size_t row : rows) hits[row] = true;
  return hits;
}

TargetEntry Named(const std::string& name, bool enabled = true) {
  TargetEntry e;
  e.path = "/dir/" + name;
  e.currentName = name;
  e.proposedName = "stale";  // every run must clear it
  e.enabled = enabled;
  return e;
}

TEST(RenameSimulation, SingleNames) {
  struct Case {
    const char* name;
    Checks checks;
    const char* proposal;
    bool enablesRun;
    Hits hits;
  };
  // clang-format off
  const Case cases[] = {
      // The worked example through the default rows.
      {"\xEF\xBC\xB2\xEF\xBD\x85\xEF\xBD\x90\xEF\xBD\x8F\xEF\xBD\x92\xEF\xBD\x94\xE3\x80\x80\xE2\x91\xA0.PDF",
       RuleCatalogue::DefaultChecks(), "Report_1.pdf", true, HitsOf({11, 12, 13, 14})},
      {"Photo.JPG", Only({13}), "Photo.jpg", true, HitsOf({13})},
      {"Photo.jpg", RuleCatalogue::DefaultChecks(), "", false, HitsOf({})},
      {"Photo.JPG", Checks{}, "", false, HitsOf({})},
      // Stored decomposed, composed by the base, nothing else changes it.
      {"Cafe\xCC\x81.txt", Only({13}), "", false, HitsOf({})},
      {"Cafe\xCC\x81.txt", RuleCatalogue::DefaultChecks(), "", false, HitsOf({})},
      // A rule changed it: the proposal starts from the composed base.
      {"Cafe\xCC\x81.TXT", Only({13}), "Caf\xC3\xA9.txt", true, HitsOf({13})},
      // Leading spaces before a dot: no proposal, but the hit counts.
      {"  .hidden", Only({1}), "", false, HitsOf({1})},
      // Only spaces: reduced to "", no proposal, yet the button is enabled.
      {"   ", Only({1}), "", true, HitsOf({1})},
      // NFKC turns the full-width solidus into "/": never a single name.
      {"a\xEF\xBC\x8F" "b.txt", Only({16}), "", false, HitsOf({16})},
      // Names that are not UTF-8 are left alone, whatever the rules.
      {"bad\xFF.TXT", Only({13}), "", false, HitsOf({})},
      // A name with "--" that no rule changes keeps it.
      {"a--b.txt", Only({13}), "", false, HitsOf({})},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = RenameSimulation::SimulateName(c.name, c.checks);
    EXPECT_EQ(r.proposal, c.proposal);
    EXPECT_EQ(r.enablesRun, c.enablesRun);
    EXPECT_EQ(r.hits, c.hits);
  }
}

TEST(RenameSimulation, NulInsideTheResultGivesNoProposal) {
  const std::string name("a\0b.TXT", 7);
  auto r = RenameSimulation::SimulateName(name, Only({13}));
  EXPECT_EQ(r.proposal, "");
  EXPECT_FALSE(r.enablesRun);
  EXPECT_EQ(r.hits, HitsOf({13}));
}

TEST(RenameSimulation, TidyStepsRunOnceEachInOrder) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"a--b", "a-b"},    {"a---b", "a-b"},   {"a__b", "a_b"},
      {"a-_b", "a-b"},    {"a_-b", "a-b"},    {"a-_-_b", "a--b"},
      {"a_-_b", "a-b"},   {"a-__-b", "a--b"}, {"a__--__b", "a-b"},
      {"--", "-"},        {"-_-_-", "---"},   {"plain", "plain"},
      {"a_b-c", "a_b-c"}, {"", ""},           {"\xE2\x91\xA0--", "\xE2\x91\xA0-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RenameSimulation::TidySeparators(c.in), c.out) << c.in;
  }
  // Through the simulation: the tidying follows a change by a rule.
  EXPECT_EQ(RenameSimulation::SimulateName("a-_-_b.TXT", Only({13})).proposal, "a--b.txt");
  EXPECT_EQ(RenameSimulation::SimulateName("a__b.TXT", Only({13})).proposal, "a_b.txt");
}

// The pairs are found eight bytes at a time: one at every place, across the
// words too, is tidied, and separators apart from each other are left.
TEST(RenameSimulation, TidyFindsAPairAtEveryPlace) {
  for (const char* pair : {"--", "__", "-_", "_-"}) {
    for (std::size_t length = 2; length <= 24; ++length) {
      for (std::size_t at = 0; at + 2 <= length; ++at) {
        std::string name(length, 'x');
        name.replace(at, 2, pair);
        const std::string tidied = RenameSimulation::TidySeparators(name);
        EXPECT_EQ(tidied.size(), length - 1) << name;
      }
    }
  }
  const std::string apart = "a-b_c-d_e-f_g-h_i-j_k-l_m-n_o";
  EXPECT_EQ(RenameSimulation::TidySeparators(apart), apart);
}

// Only the steps whose pairs the name holds are run: the result is the same
// as running all four, on every name of up to nine of '-', '_' and 'a'.
TEST(RenameSimulation, TidySkipsOnlyStepsThatChangeNothing) {
  auto collapse = [](std::string s, char c) {
    const std::string two{c, c};
    for (std::size_t at; (at = s.find(two)) != std::string::npos;) s.erase(at, 1);
    return s;
  };
  auto replace = [](std::string s, const std::string& pair) {
    for (std::size_t at = 0; (at = s.find(pair, at)) != std::string::npos; ++at) {
      s.replace(at, 2, "-");
    }
    return s;
  };
  auto allFour = [&](const std::string& s) {
    return replace(replace(collapse(collapse(s, '-'), '_'), "-_"), "_-");
  };
  const char alphabet[] = {'-', '_', 'a'};
  for (std::size_t length = 0; length <= 9; ++length) {
    std::size_t total = 1;
    for (std::size_t i = 0; i < length; ++i) total *= 3;
    for (std::size_t code = 0; code < total; ++code) {
      std::string name;
      for (std::size_t i = 0, rest = code; i < length; ++i, rest /= 3) {
        name += alphabet[rest % 3];
      }
      ASSERT_EQ(RenameSimulation::TidySeparators(name), allFour(name)) << name;
    }
  }
}

TEST(RenameSimulation, RunOverTheList) {
  std::vector<TargetEntry> entries{Named("report.txt"), Named("Photo.JPG"),
                                   Named("Other.JPG", /*enabled=*/false)};
  auto result = RenameSimulation::Run(entries, RuleCatalogue::DefaultChecks());

  EXPECT_TRUE(result.renameEnabled);
  EXPECT_EQ(result.hits, HitsOf({13}));
  EXPECT_EQ(entries[0].proposedName, "");
  EXPECT_EQ(entries[1].proposedName, "Photo.jpg");
  EXPECT_EQ(entries[2].proposedName, "");  // switched off

  // A second run gives the same.
  auto again = RenameSimulation::Run(entries, RuleCatalogue::DefaultChecks());
  EXPECT_EQ(again.hits, result.hits);
  EXPECT_EQ(again.renameEnabled, result.renameEnabled);
  EXPECT_EQ(entries[1].proposedName, "Photo.jpg");
}

TEST(RenameSimulation, NothingToDo) {
  std::vector<TargetEntry> entries{Named("Photo.JPG"), Named("a b.txt")};
  auto allOff = RenameSimulation::Run(entries, Checks{});
  EXPECT_FALSE(allOff.renameEnabled);
  EXPECT_EQ(allOff.hits, HitsOf({}));
  for (const auto& e : entries) EXPECT_EQ(e.proposedName, "");

  std::vector<TargetEntry> none;
  auto empty = RenameSimulation::Run(none, RuleCatalogue::DefaultChecks());
  EXPECT_FALSE(empty.renameEnabled);
  EXPECT_EQ(empty.hits, HitsOf({}));
}

TEST(RenameSimulation, EmptiedNameEnablesRenameWithoutProposal) {
  std::vector<TargetEntry> entries{Named("   ")};
  auto result = RenameSimulation::Run(entries, Only({1}));
  EXPECT_TRUE(result.renameEnabled);
  EXPECT_EQ(entries[0].proposedName, "");
}

// Composition alone, and decoding, as the options decide. Neither is a rule.
TEST(RenameSimulation, CompositionAndDecodingAsOptions) {
  RenameSimulation::Options composes;
  composes.compositionIsChange = true;
  RenameSimulation::Options decodes;
  decodes.fromEncoding = LegacyEncoding::Choice::Auto;
  RenameSimulation::Options cp1251;
  cp1251.fromEncoding = LegacyEncoding::Choice::CP1251;
  struct Case {
    const char* name;
    Checks checks;
    const RenameSimulation::Options& options;
    const char* proposal;
    bool enablesRun;
    Hits hits;
    NameNote note;
    LegacyEncoding::Encoding from;
  };
  using E = LegacyEncoding::Encoding;
  // clang-format off
  const Case cases[] = {
      // «Café.txt» stored decomposed gets its composed form, untidied, no hit.
      {"Cafe\xCC\x81.txt", RuleCatalogue::DefaultChecks(), composes, "Caf\xC3\xA9.txt", true, HitsOf({}), NameNote::Composed, E::None},
      {"a--e\xCC\x81.txt", Checks{}, composes, "a--\xC3\xA9.txt", true, HitsOf({}), NameNote::Composed, E::None},
      // A rule changes it as well: an ordinary, tidied proposal.
      {"a--e\xCC\x81.TXT", Only({13}), composes, "a-\xC3\xA9.txt", true, HitsOf({13}), NameNote::None, E::None},
      // Already composed, or pure ASCII: nothing to do.
      {"Caf\xC3\xA9.txt", RuleCatalogue::DefaultChecks(), composes, "", false, HitsOf({}), NameNote::None, E::None},
      // Hidden protected characters stay, so composition changes nothing here.
      {"\xEF\xA8\x99.txt", Checks{}, composes, "", false, HitsOf({}), NameNote::None, E::None},
      // CP932 «テスト.TXT»: decoded, then the rules.
      {"\x83" "e\x83X\x83g.TXT", RuleCatalogue::DefaultChecks(), decodes, "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.txt", true, HitsOf({13}), NameNote::Decoded, E::CP932},
      // CP932 full-width «ＡＢ.txt»: the full-width rule applies to the decoded text.
      {"\x82\x60\x82\x61.txt", RuleCatalogue::DefaultChecks(), decodes, "AB.txt", true, HitsOf({12}), NameNote::Decoded, E::CP932},
      // Decoding alone is a change, with every rule off.
      {"Caf\xE9.txt", Checks{}, decodes, "Caf\xC3\xA9.txt", true, HitsOf({}), NameNote::Decoded, E::CP1252},
      // EUC-JP decomposes nothing, but a decoded name is still composed first.
      {"\xA5\xC6\xA5\xB9\xA5\xC8.txt", Checks{}, decodes, "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.txt", true, HitsOf({}), NameNote::Decoded, E::EucJp},
      // Several encodings read it about as well, or decoding is off: no proposal, no hit.
      {"name\x81.TXT", RuleCatalogue::DefaultChecks(), decodes, "", false, HitsOf({}), NameNote::Ambiguous, E::None},
      {"Caf\xE9.TXT", RuleCatalogue::DefaultChecks(), composes, "", false, HitsOf({}), NameNote::Undecodable, E::None},
      // CP866 «список.txt» happens to be valid UTF-8 (ᯨ᮪.txt): decoded with auto,
      // left alone when the run decodes from one encoding for names that are not UTF-8.
      {"\xE1\xAF\xA8\xE1\xAE\xAA.txt", Checks{}, decodes, "\xD1\x81\xD0\xBF\xD0\xB8\xD1\x81\xD0\xBE\xD0\xBA.txt", true, HitsOf({}), NameNote::Decoded, E::CP866},
      {"\xE1\xAF\xA8\xE1\xAE\xAA.txt", Checks{}, cp1251, "", false, HitsOf({}), NameNote::None, E::None},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = RenameSimulation::SimulateName(c.name, c.checks, c.options);
    EXPECT_EQ(r.proposal, c.proposal);
    EXPECT_EQ(r.enablesRun, c.enablesRun);
    EXPECT_EQ(r.hits, c.hits);
    EXPECT_EQ(r.note, c.note);
    EXPECT_EQ(r.decodedFrom, c.from);
  }
}

// A name that only happens to form UTF-8 follows the user's choice for it:
// "Leave as is" keeps the UTF-8, another encoding decodes it from that one.
TEST(RenameSimulation, TheChoiceForANameThatFormsUtf8) {
  std::vector<TargetEntry> entries(1);
  entries[0].path = "/a/\xE1\xAF\xA8\xE1\xAE\xAA.txt";  // CP866 список.txt
  entries[0].currentName = "\xE1\xAF\xA8\xE1\xAE\xAA.txt";
  RenameSimulation::Options options;
  options.fromEncoding = LegacyEncoding::Choice::Auto;
  options.repair = true;
  RenameSimulation::Run(entries, Checks{}, options);
  EXPECT_EQ(entries[0].decodedFrom, LegacyEncoding::Encoding::CP866);
  entries[0].decodeAs = LegacyEncoding::Choice::None;
  RenameSimulation::Run(entries, Checks{}, options);
  EXPECT_EQ(entries[0].proposedName, "");
  EXPECT_EQ(entries[0].note, NameNote::None);
  entries[0].decodeAs = LegacyEncoding::Choice::CP1251;
  RenameSimulation::Run(entries, Checks{}, options);
  EXPECT_EQ(entries[0].decodedFrom, LegacyEncoding::Encoding::CP1251);
  EXPECT_EQ(entries[0].proposedName,
            "\xD0\xB1\xD0\x87\xD0\x81\xD0\xB1\xC2\xAE\xD0\x84.txt");  // бЇЁб®Є.txt
}

// The per-folder answer is asked only for names whose composition differs and
// that no rule changes, with the entry's own path.
TEST(RenameSimulation, RunAsksTheFolderOnlyForCompositionAlone) {
  std::vector<TargetEntry> entries{Named("Cafe\xCC\x81.txt"), Named("Photo.JPG"),
                                   Named("plain.txt"), Named("Cafe\xCC\x81.doc"),
                                   Named("Cafe\xCC\x81.pdf", /*enabled=*/false)};
  entries[0].path = "/exact/Cafe\xCC\x81.txt";
  entries[3].path = "/apfs/Cafe\xCC\x81.doc";
  std::vector<std::string> asked;
  RenameSimulation::Options options;
  options.compositionIsChangeAt = [&](const std::string& path) {
    asked.push_back(path);
    return path.starts_with("/exact/");
  };
  auto result = RenameSimulation::Run(entries, RuleCatalogue::DefaultChecks(), options);
  EXPECT_EQ(asked, (std::vector<std::string>{"/exact/Cafe\xCC\x81.txt", "/apfs/Cafe\xCC\x81.doc"}));
  EXPECT_TRUE(result.renameEnabled);
  EXPECT_EQ(result.hits, HitsOf({13}));
  EXPECT_EQ(entries[0].proposedName, "Caf\xC3\xA9.txt");
  EXPECT_EQ(entries[0].note, NameNote::Composed);
  EXPECT_EQ(entries[1].proposedName, "Photo.jpg");
  EXPECT_EQ(entries[1].note, NameNote::None);
  EXPECT_EQ(entries[3].proposedName, "");
  EXPECT_EQ(entries[3].note, NameNote::None);
  EXPECT_EQ(entries[4].proposedName, "");

  // Only the composition: the button depends on it too.
  std::vector<TargetEntry> alone{Named("Cafe\xCC\x81.txt")};
  options.compositionIsChangeAt = nullptr;
  options.compositionIsChange = true;
  EXPECT_TRUE(RenameSimulation::Run(alone, Checks{}, options).renameEnabled);
  options.compositionIsChange = false;
  EXPECT_FALSE(RenameSimulation::Run(alone, Checks{}, options).renameEnabled);
  EXPECT_EQ(alone[0].note, NameNote::None);
}

// A long list is simulated in two parts at once: every entry must still get
// what the simulation of its name alone gives, the hits and the button must
// cover both parts, and the per-folder answer must be asked for the entries of
// both (never two calls at the same time).
TEST(RenameSimulation, ALongListGivesWhatEachNameGivesAlone) {
  const std::vector<std::string> names{"a .txt",           "Photo.JPG",        "plain.txt",
                                       "Cafe\xCC\x81.txt", "\xEF\xBC\xA1.txt", "x\x7F.doc"};
  std::vector<TargetEntry> entries;
  for (std::size_t i = 0; i < 50000; ++i) {
    entries.push_back(Named(names[i % names.size()], i % 7 != 0));
  }
  Checks checks = RuleCatalogue::DefaultChecks();
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> asked{0};
  RenameSimulation::Options options;
  options.compositionIsChangeAt = [&](const std::string&) {
    if (inside.fetch_add(1) != 0) ++overlaps;
    // Long enough that two unguarded callers would meet here.
    if (asked < 500) std::this_thread::sleep_for(std::chrono::microseconds(20));
    ++asked;
    inside.fetch_sub(1);
    return true;
  };
  const auto result = RenameSimulation::Run(entries, checks, options);
  Hits hits{};
  bool enabled = false;
  int composing = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TargetEntry& e = entries[i];
    if (!e.enabled) {
      EXPECT_EQ(e.proposedName, "") << i;
      continue;
    }
    RenameSimulation::Options alone;
    alone.compositionIsChange = true;
    const auto expected = RenameSimulation::SimulateName(e.currentName, checks, alone);
    ASSERT_EQ(e.proposedName, expected.proposal) << i;
    ASSERT_EQ(e.note, expected.note) << i;
    for (std::size_t r = 0; r < hits.size(); ++r) hits[r] = hits[r] || expected.hits[r];
    enabled = enabled || expected.enablesRun;
    if (e.currentName == names[3]) ++composing;
  }
  EXPECT_EQ(result.hits, hits);
  EXPECT_EQ(result.renameEnabled, enabled);
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_GT(asked.load(), 0);
  EXPECT_LE(asked.load(), composing);

  // Hits found only in the second half still count.
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = Named("plain.txt");
  entries.back() = Named("Photo.JPG");
  const auto tail = RenameSimulation::Run(entries, checks);
  EXPECT_EQ(tail.hits, HitsOf({13}));
  EXPECT_TRUE(tail.renameEnabled);
}

}  // namespace
