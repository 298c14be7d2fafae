// The rename run as both front ends make it: the journal decided first, the
// renames, their outcomes, and taking the run back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "../TempDir.h"
#include "engine/RenameRun.h"

namespace {

namespace fs = std::filesystem;
using RenameExecution::Outcome;
using JournalPolicy = RenameRun::JournalPolicy;
using JournalState = RenameRun::JournalState;

void Touch(const std::string& path, const std::string& contents = "x") {
  std::ofstream(path, std::ios::binary) << contents;
}

// The names directly in `dir`.
std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TargetEntry Entry(const std::string& path, const std::string& proposal) {
  TargetEntry e;
  e.path = path;
  e.currentName = FileSys::NameOf(path);
  e.proposedName = proposal;
  e.folder = FileSys::Real().Identify(FileSys::ParentOf(path));
  return e;
}

std::string Uuid() {
  return "00000000-0000-0000-0000-000000000000";
}

// Stops the run once `stopAfter` steps are done; records what it was told.
class CountingProgress final : public RenameRun::Progress {
 public:
  explicit CountingProgress(std::size_t stopAfter) : stopAfter_(stopAfter) {}
  void Planned(std::size_t steps) override { planned = steps; }
  void Done(std::size_t done) override { this->done = done; }
  bool StopRequested() override { return done >= stopAfter_; }
  std::size_t planned = 0, done = 0;

 private:
  std::size_t stopAfter_;
};

// The app's run: a folder and the file inside it renamed in one call, the
// outcomes, then the undo, with the list's entries following the items back.
TEST(RenameRun, RunItsOutcomesAndItsUndo) {
  TempDir tree, state;
  const std::string r = tree.path();
  fs::create_directories(r + "/Ｆｏｌｄｅｒ");
  Touch(r + "/Ｆｏｌｄｅｒ/ｆｉｌｅ.txt");
  Touch(r + "/same.txt");
  std::vector<TargetEntry> entries = {Entry(r + "/Ｆｏｌｄｅｒ", "Folder"),
                                      Entry(r + "/Ｆｏｌｄｅｒ/ｆｉｌｅ.txt", "file.txt"),
                                      Entry(r + "/same.txt", "")};
  const std::vector<TargetEntry> before = entries;

  RenameRun run(FileSys::Real());
  std::string why;
  ASSERT_EQ(run.Start(state.path(), JournalPolicy::Required, why), JournalState::Journalled) << why;
  CountingProgress progress(100);
  const RenameRun::Outcomes outcomes = run.RenameAll(entries, Uuid, &progress);
  const std::string journal = run.Finish();

  ASSERT_EQ(outcomes.entries.size(), 3u);
  EXPECT_EQ(outcomes.entries[0].outcome, Outcome::Renamed);
  EXPECT_EQ(outcomes.entries[1].outcome, Outcome::Renamed);
  EXPECT_EQ(outcomes.entries[2].outcome, Outcome::NoProposal);
  EXPECT_TRUE(outcomes.refused.empty());
  EXPECT_EQ(progress.planned, 2u);
  EXPECT_EQ(progress.done, 2u);
  // The file inside the renamed folder follows it.
  EXPECT_EQ(entries[1].path, r + "/Folder/file.txt");
  EXPECT_EQ(Names(r + "/Folder"), std::set<std::string>{"file.txt"});
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(FileSys::ParentOf(journal), state.path());

  const UndoJournal::UndoReport report = RunUndo::Undo(journal, FileSys::Real());
  EXPECT_FALSE(report.unreadable);
  EXPECT_EQ(report.restored, 2u);
  EXPECT_EQ(report.skipped, 0u);
  RunUndo::Follow(report, entries);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].path, before[i].path) << i;
    EXPECT_EQ(entries[i].currentName, before[i].currentName) << i;
  }
  EXPECT_EQ(Names(r), (std::set<std::string>{"Ｆｏｌｄｅｒ", "same.txt"}));
  EXPECT_EQ(Names(r + "/Ｆｏｌｄｅｒ"), std::set<std::string>{"ｆｉｌｅ.txt"});
}

// A run with progress writes each renamed item's identity, so that an undo
// leaves alone what was put in its place since. (The app once ran without
// it: its journal knew only names.)
TEST(RenameRun, RunWithProgressRecordsIdentity) {
  TempDir tree, state;
  const std::string r = tree.path();
  Touch(r + "/ａ.txt", "mine");
  std::vector<TargetEntry> entries = {Entry(r + "/ａ.txt", "a.txt")};
  RenameRun run(FileSys::Real());
  std::string why;
  ASSERT_EQ(run.Start(state.path(), JournalPolicy::Required, why), JournalState::Journalled);
  CountingProgress progress(100);
  ASSERT_EQ(run.RenameAll(entries, Uuid, &progress).entries[0].outcome, Outcome::Renamed);
  const std::string journal = run.Finish();
  // Another file now holds the new name.
  fs::remove(r + "/a.txt");
  Touch(r + "/a.txt", "someone else's");

  const UndoJournal::UndoReport report = RunUndo::Undo(journal, FileSys::Real());
  ASSERT_EQ(report.items.size(), 1u);
  EXPECT_EQ(report.items[0].status, UndoJournal::Status::Replaced);
  EXPECT_TRUE(RunUndo::IsProblem(report.items[0]));
  EXPECT_EQ(Names(r), std::set<std::string>{"a.txt"});
}

// Cancel stops the run after the item in flight: the rest keep their names.
TEST(RenameRun, StopRequestedLeavesTheRestAlone) {
  TempDir tree, state;
  const std::string r = tree.path();
  for (const char* name : {"ａ", "ｂ", "ｃ"}) Touch(r + "/" + name);
  std::vector<TargetEntry> entries = {Entry(r + "/ａ", "a"), Entry(r + "/ｂ", "b"),
                                      Entry(r + "/ｃ", "c")};
  RenameRun run(FileSys::Real());
  std::string why;
  ASSERT_EQ(run.Start(state.path(), JournalPolicy::Required, why), JournalState::Journalled);
  CountingProgress progress(1);
  const RenameRun::Outcomes outcomes = run.RenameAll(entries, Uuid, &progress);
  EXPECT_EQ(outcomes.entries[0].outcome, Outcome::Renamed);
  EXPECT_EQ(outcomes.entries[1].outcome, Outcome::NoProposal);
  EXPECT_EQ(outcomes.entries[2].outcome, Outcome::NoProposal);
  EXPECT_EQ(Names(r), (std::set<std::string>{"a", "ｂ", "ｃ"}));
  EXPECT_FALSE(run.Finish().empty());
}

// Without a journal, a run renames only when that is allowed; a run never
// started only predicts.
TEST(RenameRun, NoJournalIsRefusedUnlessAllowed) {
  TempDir tree, state;
  const std::string r = tree.path();
  // A state "folder" that is a file: no journal can be made in it.
  const std::string blocked = state.path() + "/file";
  Touch(blocked);
  struct Case {
    const char* name;
    bool start;
    JournalPolicy policy;
    JournalState state;
    Outcome outcome;
  };
  const Case cases[] = {
      {"required", true, JournalPolicy::Required, JournalState::Refused, Outcome::Refused},
      {"optional", true, JournalPolicy::Optional, JournalState::Unjournalled, Outcome::Renamed},
      {"skip", true, JournalPolicy::Skip, JournalState::Unjournalled, Outcome::Renamed},
      {"not started", false, JournalPolicy::Skip, JournalState::NotStarted, Outcome::Refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(r + "/d");
    fs::create_directories(r + "/d");
    Touch(r + "/d/ｘ");
    RenameRun run(FileSys::Real());
    std::string why;
    if (c.start) {
      EXPECT_EQ(run.Start(blocked, c.policy, why), c.state);
    }
    EXPECT_EQ(run.State(), c.state);
    EXPECT_EQ(!why.empty(), c.policy != JournalPolicy::Skip && c.start);
    std::vector<TargetEntry> entries = {Entry(r + "/d/ｘ", "x")};
    const RenameRun::Outcomes outcomes = run.RenameAll(entries, Uuid);
    EXPECT_EQ(outcomes.entries[0].outcome, c.outcome);
    EXPECT_EQ(Names(r + "/d"), std::set<std::string>{c.outcome == Outcome::Renamed ? "x" : "ｘ"});
    // Nothing of it can be undone.
    EXPECT_EQ(run.Finish(), "");
  }
  EXPECT_EQ(Names(state.path()), std::set<std::string>{"file"});
}

// The streaming CLI's blocks: a proposal whose name another item holds, or
// that an earlier entry takes, is predicted and skipped; the others renamed.
TEST(RenameRun, BlockPredictsConflictsAndSkipsThem) {
  TempDir tree, state;
  const std::string r = tree.path();
  for (const char* name : {"Ｒｅｐｏｒｔ", "Report", "ａｂ", "ａｂ　", "keep"}) {
    Touch(r + "/" + name);
  }
  for (const bool apply : {false, true}) {
    SCOPED_TRACE(apply ? "apply" : "dry run");
    RenameRun run(FileSys::Real());
    std::string why;
    if (apply) {
      ASSERT_EQ(run.Start(state.path(), JournalPolicy::Required, why), JournalState::Journalled);
    }
    FileSys::Error error = FileSys::Error::None;
    const FileSys::FolderId id = FileSys::Real().Identify(r);
    const std::unique_ptr<FileSys::Folder> folder = FileSys::Real().OpenFolder(r, id, error);
    ASSERT_TRUE(folder);
    const std::string prefix = r + "/";
    RenameRun::Block block;
    block.prefix = prefix;
    block.id = id;
    block.folder = folder.get();
    const std::vector<RenameRun::Item> items = {
        {"Ｒｅｐｏｒｔ", "Report"}, {"ａｂ", "ab"}, {"ａｂ　", "ab"}, {"keep", ""}};
    run.RunBlock(block, items);
    const std::vector<Conflict> expected = {Conflict::Exists, Conflict::None, Conflict::Duplicate,
                                            Conflict::None};
    EXPECT_EQ(run.conflicts(), expected);
    ASSERT_EQ(run.outcomes().size(), items.size());
    const Outcome renamedOrNot = apply ? Outcome::Renamed : Outcome::NoProposal;
    const Outcome skippedOrNot = apply ? Outcome::Exists : Outcome::NoProposal;
    EXPECT_EQ(run.outcomes()[0].outcome, skippedOrNot);
    EXPECT_EQ(run.outcomes()[1].outcome, renamedOrNot);
    EXPECT_EQ(run.outcomes()[2].outcome, skippedOrNot);
    EXPECT_EQ(run.outcomes()[3].outcome, Outcome::NoProposal);
    const std::string journal = run.Finish();
    EXPECT_EQ(journal.empty(), !apply);
    if (apply) {
      EXPECT_EQ(Names(r),
                (std::set<std::string>{"Ｒｅｐｏｒｔ", "Report", "ab", "ａｂ　", "keep"}));
    }
  }
}

// A block in a folder the walk could not open: its proposals are refused
// with the walk's reason, nothing else is tried.
TEST(RenameRun, BlockInUnopenedFolderIsRefused) {
  TempDir state;
  RenameRun run(FileSys::Real());
  std::string why;
  ASSERT_EQ(run.Start(state.path(), JournalPolicy::Required, why), JournalState::Journalled);
  RenameRun::Block block;
  block.prefix = "/nonexistent-quillane-folder/";
  block.error = FileSys::Error::PermissionDenied;
  const std::vector<RenameRun::Item> items = {{"ｘ", "x"}, {"y", ""}};
  run.RunBlock(block, items);
  EXPECT_EQ(run.outcomes()[0].outcome, Outcome::Refused);
  EXPECT_EQ(run.outcomes()[0].error, FileSys::Error::PermissionDenied);
  EXPECT_EQ(run.outcomes()[1].outcome, Outcome::NoProposal);
  EXPECT_EQ(run.Finish(), "");
}

// Runs are found by id only inside the journal folder; the newest left to
// undo is the one taken back by default.
TEST(RunUndo, FindsRunsOnlyInTheJournalFolder) {
  TempDir tree, state;
  const std::string r = tree.path();
  std::vector<std::string> ids;
  for (const auto& [name, proposal] : {std::pair{"ａ", "a"}, std::pair{"ｂ", "b"}}) {
    Touch(r + "/" + name);
    std::vector<TargetEntry> entries = {Entry(r + "/" + name, proposal)};
    RenameRun run(FileSys::Real());
    std::string why;
    ASSERT_EQ(run.Start(state.path(), JournalPolicy::Required, why), JournalState::Journalled);
    run.RenameAll(entries, Uuid);
    const std::string journal = run.Finish();
    ASSERT_FALSE(journal.empty());
    ids.push_back(fs::path(journal).stem().string());
  }
  std::string why;
  const auto found = RunUndo::Find(state.path(), ids[0], why);
  ASSERT_TRUE(found) << why;
  EXPECT_EQ(found->id, ids[0]);
  EXPECT_FALSE(RunUndo::Find(state.path(), "../" + ids[0], why));
  EXPECT_EQ(why, "");
  EXPECT_FALSE(RunUndo::Find(state.path(), "no-such-run", why));

  auto latest = RunUndo::Latest(state.path());
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->id, ids[1]);
  EXPECT_TRUE(RunUndo::Undo(*latest, FileSys::Real()).markedUndone);
  latest = RunUndo::Latest(state.path());
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->id, ids[0]);
}

}  // namespace
