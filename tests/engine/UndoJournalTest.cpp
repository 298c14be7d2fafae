// The undo journal: written ahead of a run, and taking runs back from what
// is on disk.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "../TempDir.h"
#include "MemoryVolume.h"
#include "engine/RenameExecution.h"
#include "engine/UndoJournal.h"

namespace {

namespace fs = std::filesystem;
using UndoJournal::Status;

// Every name below `root` (relative path) with its contents; folders as "/".
std::map<std::string, std::string> Snapshot(const std::string& root) {
  // Keys are paths relative to root, so snapshots taken before and after the run compare directly.
  // Folders map to "/" so a renamed folder shows up even when empty. std::map keeps the keys
  // sorted, so equality does not depend on the order the iterator walks.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    if (e.is_directory()) {
      out[rel] = "/";
    } else {
      // Read in binary so that byte-for-byte comparison sees the contents exactly as stored.
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      out[rel] = s.str();
    }
  }
  return out;
}

void Write(const std::string& path, const std::string& contents) {
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the next step reads or renames it.
  std::ofstream(path, std::ios::binary) << contents;
}

// Fills the entry from a real path: the current name comes from the path, and the folder identity
// comes from the parent on the real file system. Callers create the tree first, so the parent
// being identified exists.
TargetEntry Entry(const std::string& path, const std::string& proposal) {
  TargetEntry e;
  e.path = path;
  e.currentName = FileSys::NameOf(path);
  e.proposedName = proposal;
  e.folder = FileSys::Real().Identify(FileSys::ParentOf(path));
  return e;
}

// Begin reports failure through the error string. EXPECT prints that string; ASSERT cannot be used
// in a function that returns a value.
std::unique_ptr<UndoJournal::Writer> NewJournal(const std::string& folder) {
  std::string error;
  auto journal = UndoJournal::Writer::Begin(folder, error);
  EXPECT_TRUE(journal) << error;
  return journal;
}

// A tree with renamed folders inside renamed folders, renamed in the two
// orders the front ends use: folders before their contents (the app's list),
// contents before their folders (the command line's deepest-first walk).
TEST(UndoJournal, ApplyThenUndoRestoresTheTreeByteForByte) {
  // Each ordering gets its own fresh pair of temporary folders, because they are declared inside
  // the loop, so the second pass never sees the first pass's renamed tree.
  for (const bool foldersFirst : {true, false}) {
    SCOPED_TRACE(foldersFirst ? "folders first" : "contents first");
    TempDir tree, state;
    const std::string r = tree.path();
    fs::create_directories(r + "/Outer A/Inner B");
    Write(r + "/Outer A/Inner B/deep 1.TXT", "deep");
    Write(r + "/Outer A/mid 2.TXT", "mid");
    Write(r + "/top 3.TXT", "top");
    // This name sits close to a target but is not in the plan. The final snapshot comparison shows
    // the undo leaves it alone.
    Write(r + "/top_3.txt.keep", "unrelated");
    const auto before = Snapshot(r);

    std::vector<TargetEntry> entries;
    const TargetEntry outer = Entry(r + "/Outer A", "Outer_A");
    const TargetEntry inner = Entry(r + "/Outer A/Inner B", "Inner_B");
    const TargetEntry deep = Entry(r + "/Outer A/Inner B/deep 1.TXT", "deep_1.txt");
    const TargetEntry mid = Entry(r + "/Outer A/mid 2.TXT", "mid_2.txt");
    const TargetEntry top = Entry(r + "/top 3.TXT", "top_3.txt");
    if (foldersFirst) {
      entries = {outer, inner, deep, mid, top};
    } else {
      // Deepest first: deep before inner, and inner and mid before outer. In the folders-first
      // order, the stored paths of the later entries still name "Outer A", which is already
      // renamed by then, yet all five outcomes are expected to be Renamed.
      entries = {deep, inner, mid, outer, top};
    }
    auto journal = NewJournal(state.path());
    // The empty third argument leaves the temporary-name source unset. The MemoryVolume tests
    // below pass one that supplies a prefix.
    const auto outcomes = RenameExecution::Run(entries, FileSys::Real(), {}, journal.get());
    // Finish must come before loading, because the loaded run is expected to be complete.
    journal->Finish();
    for (const auto& o : outcomes) EXPECT_EQ(o.outcome, RenameExecution::Outcome::Renamed);
    ASSERT_TRUE(fs::exists(r + "/Outer_A/Inner_B/deep_1.txt"));

    // The run is read back from the journal file, not taken from the writer, so the undo works
    // only from what reached the disk.
    const auto run = UndoJournal::Load(journal->Path());
    ASSERT_TRUE(run);
    // One step per entry; renamed counts the steps that took effect.
    EXPECT_EQ(run->steps.size(), 5u);
    EXPECT_EQ(run->renamed, 5u);
    EXPECT_TRUE(run->complete);
    const UndoJournal::UndoReport report = UndoJournal::Undo(*run, FileSys::Real());
    EXPECT_EQ(report.restored, 5u);
    EXPECT_EQ(report.skipped, 0u);
    // Equal snapshots mean every name and every file's contents are back, and no temporary or
    // extra name is left.
    EXPECT_EQ(Snapshot(r), before);

    // Twice: nothing left to do, nothing touched.
    const auto again = UndoJournal::Undo(*UndoJournal::Load(journal->Path()), FileSys::Real());
    // The second undo runs on a freshly loaded journal. Every item is already under its old name,
    // so each reports NotRenamed, which counts as neither restored nor skipped.
    EXPECT_EQ(again.restored, 0u);
    EXPECT_EQ(again.skipped, 0u);
    for (const auto& item : again.items) EXPECT_EQ(item.status, Status::NotRenamed);
    EXPECT_EQ(Snapshot(r), before);
    // The undo leaves a mark in the journal file itself, so a later Load sees the run as undone.
    EXPECT_TRUE(UndoJournal::Load(journal->Path())->undone);
  }
}

TEST(UndoJournal, AnOldNameTakenSinceIsSkippedAndNothingIsOverwritten) {
  TempDir tree, state;
  const std::string r = tree.path();
  Write(r + "/a 1.TXT", "first");
  Write(r + "/b 2.TXT", "second");
  std::vector<TargetEntry> entries{Entry(r + "/a 1.TXT", "a_1.txt"),
                                   Entry(r + "/b 2.TXT", "b_2.txt")};
  auto journal = NewJournal(state.path());
  RenameExecution::Run(entries, FileSys::Real(), {}, journal.get());
  journal->Finish();
  // Recreating the old name after the run means that moving "a_1.txt" back would land on an
  // existing file.
  Write(r + "/a 1.TXT", "newcomer");

  const auto report = UndoJournal::Undo(*UndoJournal::Load(journal->Path()), FileSys::Real());
  EXPECT_EQ(report.restored, 1u);
  EXPECT_EQ(report.skipped, 1u);
  ASSERT_EQ(report.items.size(), 2u);
  // The undo walks the steps in reverse order of the run, so b comes before a.
  EXPECT_EQ(report.items[0].from, "b 2.TXT");  // last rename first
  EXPECT_EQ(report.items[0].status, Status::Restored);
  EXPECT_EQ(report.items[1].status, Status::OldNameTaken);
  EXPECT_EQ(UndoJournal::Describe(report.items[1]), "old name taken");
  // The newcomer keeps its contents, the blocked file stays under its new name with "first", and b
  // is back.
  const std::map<std::string, std::string> expected{
      {"a 1.TXT", "newcomer"}, {"a_1.txt", "first"}, {"b 2.TXT", "second"}};
  EXPECT_EQ(Snapshot(r), expected);
}

TEST(UndoJournal, ThePlanIsOnDiskBeforeTheFirstRename) {
  TempDir state;
  MemoryVolume vol;
  // "x 1.TXT" to "x_1.txt" changes more than case, while "Photo.JPG" to "Photo.jpg" changes only
  // case. The case-only rename is planned as two steps through a temporary name.
  vol.Add("/d", "x 1.TXT");
  vol.Add("/d", "Photo.JPG");
  // These entries are built by hand with only a path and a proposal, unlike those made by Entry.
  std::vector<TargetEntry> entries(2);
  entries[0].path = "/d/x 1.TXT";
  entries[0].proposedName = "x_1.txt";
  entries[1].path = "/d/Photo.JPG";
  entries[1].proposedName = "Photo.jpg";
  auto journal = NewJournal(state.path());
  std::optional<UndoJournal::RunInfo> seen;
  // The hook runs before every rename on the volume. Its first call loads the journal from disk,
  // so seen holds exactly what was written before anything moved. Returning None lets each rename
  // go ahead.
  vol.beforeRename = [&](const std::string&, const std::string&, const std::string&) {
    if (!seen) seen = UndoJournal::Load(journal->Path());
    return FileSys::Error::None;
  };
  RenameExecution::Run(
      entries, vol, [] { return std::string("UUID-"); }, journal.get());
  ASSERT_TRUE(seen);
  ASSERT_EQ(seen->steps.size(), 2u);
  EXPECT_EQ(seen->steps[0].temp, "");  // cannot need two steps
  // The temporary name is the supplied prefix followed by the proposed name.
  EXPECT_EQ(seen->steps[1].temp, "UUID-Photo.jpg");
  // The whole plan is on disk, but nothing is counted as renamed yet and the run is not complete.
  EXPECT_EQ(seen->renamed, 0u);
  EXPECT_FALSE(seen->complete);
}

// A two-step rename cut off between its steps leaves the item under its
// temporary name: the undo finds it there.
TEST(UndoJournal, AnItemLeftUnderItsTemporaryNameComesBack) {
  TempDir state;
  MemoryVolume vol;
  vol.Add("/d", "Photo.JPG", "pixels");
  std::vector<TargetEntry> entries(1);
  entries[0].path = "/d/Photo.JPG";
  entries[0].proposedName = "Photo.jpg";
  auto journal = NewJournal(state.path());
  // The second step and the way back are refused: the item stays at "T-Photo.jpg".
  vol.beforeRename = [](const std::string&, const std::string& from, const std::string&) {
    // The first step, Photo.JPG to T-Photo.jpg, succeeds. Any rename out of T-Photo.jpg is
    // refused, so both the second step and the run's attempt to go back fail.
    return from == "T-Photo.jpg" ? FileSys::Error::PermissionDenied : FileSys::Error::None;
  };
  RenameExecution::Run(
      entries, vol, [] { return std::string("T-"); }, journal.get());
  ASSERT_EQ(vol.Names("/d"), std::vector<std::string>{"T-Photo.jpg"});
  // Clearing the hook lets the undo rename freely.
  vol.beforeRename = {};
  journal->Finish();  // while the run goes, it is not undone
  // The undo finds the item under the temporary name recorded in the journal. The contents check
  // confirms it is the same item that comes back.
  const auto report = UndoJournal::Undo(*UndoJournal::Load(journal->Path()), vol);
  EXPECT_EQ(report.restored, 1u);
  EXPECT_EQ(vol.Names("/d"), std::vector<std::string>{"Photo.JPG"});
  EXPECT_EQ(vol.Lookup("/d", "Photo.JPG")->contents, "pixels");
}

// A case-only change taken back on a volume that ignores case needs the
// two steps again.
TEST(UndoJournal, ACaseOnlyChangeIsTakenBackOnAVolumeIgnoringCase) {
  TempDir state;
  MemoryVolume vol;
  vol.Add("/d", "Photo.JPG");
  std::vector<TargetEntry> entries(1);
  entries[0].path = "/d/Photo.JPG";
  entries[0].proposedName = "Photo.jpg";
  auto journal = NewJournal(state.path());
  RenameExecution::Run(entries, vol, {}, journal.get());
  journal->Finish();
  ASSERT_EQ(vol.Names("/d"), std::vector<std::string>{"Photo.jpg"});
  // The undo has to change the name back from lower to upper case on the same volume. A single
  // name afterwards shows no temporary name was left behind.
  const auto report = UndoJournal::Undo(*UndoJournal::Load(journal->Path()), vol);
  EXPECT_EQ(report.restored, 1u);
  EXPECT_EQ(vol.Names("/d"), std::vector<std::string>{"Photo.JPG"});
}

TEST(UndoJournal, NamesWithTabsLineBreaksAndPercentSurviveTheJournal) {
  TempDir tree, state;
  // The tab, line feed and carriage return could break a line-based record, and the literal
  // percent sequence must come back exactly as written, not read as an escape.
  const std::string odd = "a\tb\nc%41\r.TXT";
  Write(tree.path() + "/" + odd, "x");
  std::vector<TargetEntry> entries{Entry(tree.path() + "/" + odd, "plain.txt")};
  auto journal = NewJournal(state.path());
  RenameExecution::Run(entries, FileSys::Real(), {}, journal.get());
  journal->Finish();
  const auto run = UndoJournal::Load(journal->Path());
  ASSERT_TRUE(run);
  ASSERT_EQ(run->steps.size(), 1u);
  EXPECT_EQ(run->steps[0].from, odd);
  // The folder recorded for the step is the tree folder itself.
  EXPECT_EQ(run->folders[0].dir, tree.path());
  EXPECT_EQ(UndoJournal::Undo(*run, FileSys::Real()).restored, 1u);
  EXPECT_TRUE(fs::exists(tree.path() + "/" + odd));
}

TEST(UndoJournal, TheLastHundredRunsAreKept) {
  TempDir state;
  std::string first;
  // Five journals more than the number kept; each Begin creates a journal file.
  for (int i = 0; i < 105; ++i) {
    auto journal = NewJournal(state.path());
    // The first path is kept so the test can check that it was pruned.
    if (i == 0) first = journal->Path();
  }
  std::size_t count = 0;
  for (const auto& e : fs::directory_iterator(state.path())) {
    // The bool adds 0 or 1, so only files with the .journal extension are counted.
    count += e.path().extension() == ".journal";  // besides them, the folder's lock file
  }
  EXPECT_EQ(count, UndoJournal::kKeep);
  // Pruning removes the oldest journals, so the first one created is gone.
  EXPECT_FALSE(fs::exists(first));
  const auto history = UndoJournal::History(state.path());
  ASSERT_EQ(history.size(), UndoJournal::kKeep);
  // History lists the journals newest first, so ids decrease from front to back.
  EXPECT_GT(history.front().id, history.back().id);  // newest first
}

TEST(UndoJournal, DefaultFolderFollowsXdgStateHome) {
  // The value is copied into keep because setenv may invalidate the pointer getenv returned.
  const char* saved = std::getenv("XDG_STATE_HOME");
  const std::string keep = saved ? saved : "";
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("XDG_STATE_HOME", "/somewhere/state", 1);
  // An absolute XDG_STATE_HOME is used as is, with the program's folder appended.
  EXPECT_EQ(UndoJournal::DefaultFolder(), "/somewhere/state/quillane");
  ::setenv("XDG_STATE_HOME", "relative", 1);  // ignored, as relative XDG paths are
  ::setenv("HOME", "/home/u", 1);
  // With the relative value ignored, the folder falls back to HOME plus .local/state.
  EXPECT_EQ(UndoJournal::DefaultFolder(), "/home/u/.local/state/quillane");
  ::setenv("HOME", home.c_str(), 1);
  // Restores the saved value, or removes the variable if it was not set before, so later tests see
  // the original environment.
  if (saved) {
    ::setenv("XDG_STATE_HOME", keep.c_str(), 1);
  } else {
    ::unsetenv("XDG_STATE_HOME");
  }
}

}  // namespace
