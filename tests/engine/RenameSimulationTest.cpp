#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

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

}  // namespace
