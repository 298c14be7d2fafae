// Undo after a run cut off at every step of its renames, on in-memory
// volumes that refuse RENAME_NOREPLACE (with and without hard links), and
// an undo that moves only the items the run renamed, on this machine's
// volume.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>

#include "../TempDir.h"
#include "MemoryVolume.h"
#include "engine/RenameExecution.h"
#include "engine/UndoJournal.h"

namespace {

namespace fs = std::filesystem;
using UndoJournal::Status;

struct Killed {};

enum class Kind { NoReplace, LinksOnly, Placeholders };

const char* Name(Kind kind) {
  switch (kind) {
    case Kind::NoReplace:
      return "RENAME_NOREPLACE";
    case Kind::LinksOnly:
      return "no NOREPLACE, links";
    case Kind::Placeholders:
      return "no NOREPLACE, no links";
  }
  return "";
}

struct Case {
  const char* what;
  std::string from, to;
  bool folder;
};

// Kill point × volume kind: the run is cut off before its n-th call to the
// volume, for every n until one run gets through; the undo must then give
// back the tree as it was, leave nothing under a temporary or scratch name,
// and call restored only what holds its old name again.
TEST(UndoAfterKill, EveryKillPointOnEveryVolumeKindIsUndoneCompletely) {
  const Case cases[] = {
      {"case-only change (two steps)", "Report.PDF", "Report.pdf", false},
      {"width change", "\uFF32\uFF45\uFF50\uFF4F\uFF52\uFF54.txt", "Report.txt", false},
      {"plain file", "a b.txt", "a_b.txt", false},
      {"folder", "x y", "x_y", true},
      {"folder, case only", "Photos", "photos", true},
  };
  for (const Kind kind : {Kind::NoReplace, Kind::LinksOnly, Kind::Placeholders}) {
    for (const Case& c : cases) {
      bool finished = false;
      for (int killAt = 0; !finished && killAt < 40; ++killAt) {
        SCOPED_TRACE(std::string(Name(kind)) + ", " + c.what + ", killed before call " +
                     std::to_string(killAt));
        TempDir state;
        MemoryVolume vol;
        vol.refusesNoReplace = kind != Kind::NoReplace;
        vol.noLinks = kind == Kind::Placeholders;
        if (c.folder) {
          vol.AddFolder("/d", c.from);
          vol.Add("/d/" + c.from, "inside", "kept");
        } else {
          vol.Add("/d", c.from, "precious data");
        }
        vol.Add("/d", "other.txt", "unrelated");
        const auto before = vol.Tree();

        std::vector<TargetEntry> entries(1);
        entries[0].path = "/d/" + c.from;
        entries[0].currentName = c.from;
        entries[0].proposedName = c.to;
        std::string error;
        auto journal = UndoJournal::Writer::Begin(state.path(), error);
        ASSERT_TRUE(journal) << error;
        const std::string path = journal->Path();
        int calls = 0;
        vol.beforeCall = [&](const char*, const std::string&) {
          if (calls++ == killAt) throw Killed{};
        };
        try {
          RenameExecution::Run(
              entries, vol, [] { return std::string("45920D8C-"); }, journal.get());
          journal->Finish();
          finished = true;
        } catch (const Killed&) {
        }
        journal.reset();  // the process is gone: its locks with it
        vol.beforeCall = {};
        if (finished) {
          ASSERT_EQ(vol.Lookup("/d", c.to)->name, c.to);
        }

        const auto run = UndoJournal::Load(path);
        ASSERT_TRUE(run);
        const UndoJournal::UndoReport report = UndoJournal::Undo(*run, vol);
        EXPECT_FALSE(report.stillRunning);
        EXPECT_EQ(vol.Tree(), before);
        for (const std::string& name : vol.Names("/d")) {
          EXPECT_EQ(name.find("45920D8C-"), std::string::npos) << name;
        }
        ASSERT_EQ(report.items.size(), 1u);
        if (report.items[0].status == Status::Restored) {
          EXPECT_EQ(vol.Lookup("/d", c.from)->name, c.from);
          if (!c.folder) {
            EXPECT_EQ(vol.Lookup("/d", c.from)->contents, "precious data");
          }
        } else {
          EXPECT_EQ(report.items[0].status, Status::NotRenamed);
        }
        EXPECT_TRUE(report.markedUndone);
      }
      EXPECT_TRUE(finished) << Name(kind) << ", " << c.what;
    }
  }
}

// An undo cut off in its turn (its own renames go through placeholders too)
// is finished by the next one.
TEST(UndoAfterKill, AnUndoCutOffIsFinishedByTheNext) {
  for (int killAt = 0; killAt < 12; ++killAt) {
    SCOPED_TRACE("undo killed before call " + std::to_string(killAt));
    TempDir state;
    MemoryVolume vol;
    vol.refusesNoReplace = true;
    vol.noLinks = true;
    vol.Add("/d", "Report.PDF", "precious data");
    const auto before = vol.Tree();
    std::vector<TargetEntry> entries(1);
    entries[0].path = "/d/Report.PDF";
    entries[0].proposedName = "Report.pdf";
    std::string error;
    auto journal = UndoJournal::Writer::Begin(state.path(), error);
    ASSERT_TRUE(journal);
    RenameExecution::Run(
        entries, vol, [] { return std::string("T-"); }, journal.get());
    journal->Finish();
    const std::string path = journal->Path();
    journal.reset();

    int calls = 0;
    vol.beforeCall = [&](const char*, const std::string&) {
      if (calls++ == killAt) throw Killed{};
    };
    bool cut = false;
    try {
      UndoJournal::Undo(*UndoJournal::Load(path), vol);
    } catch (const Killed&) {
      cut = true;
    }
    vol.beforeCall = {};
    if (cut) UndoJournal::Undo(*UndoJournal::Load(path), vol);
    EXPECT_EQ(vol.Tree(), before);
  }
}

// Another program writes into the placeholder between its making and the
// rename over it: the item goes back to its old name, and the other
// program's file is there with what it wrote.
TEST(UndoAfterKill, WritesIntoAPlaceholderAreNotLost) {
  MemoryVolume vol;
  vol.refusesNoReplace = true;
  vol.noLinks = true;
  vol.Add("/d", "a b.txt", "mine");
  vol.beforeCall = [&](const char* call, const std::string& dir) {
    if (std::string_view(call) == "rename" && vol.Lookup(dir, "a_b.txt") != nullptr &&
        vol.Lookup(dir, "a_b.txt")->contents.empty()) {
      vol.WriteInto(dir, "a_b.txt", "theirs");
    }
  };
  std::vector<TargetEntry> entries(1);
  entries[0].path = "/d/a b.txt";
  entries[0].proposedName = "a_b.txt";
  const auto outcomes = RenameExecution::Run(entries, vol);
  EXPECT_EQ(outcomes[0].outcome, RenameExecution::Outcome::Exists);
  const std::map<std::string, std::string> expected{{"/d/a b.txt", "mine"},
                                                    {"/d/a_b.txt", "theirs"}};
  EXPECT_EQ(vol.Tree(), expected);
  EXPECT_EQ(entries[0].proposedName, "a_b.txt");  // not renamed: keeps its proposal
}

// On this machine's volume.
void Write(const std::string& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TargetEntry Entry(const std::string& path, const std::string& proposal) {
  TargetEntry e;
  e.path = path;
  e.currentName = FileSys::NameOf(path);
  e.proposedName = proposal;
  e.folder = FileSys::Real().Identify(FileSys::ParentOf(path));
  return e;
}

// Renames `path` to `proposal` in a journalled run of `state` that ends;
// returns the journal's path ("" when no journal could be begun).
std::string RenameOne(const std::string& state, const std::string& path,
                      const std::string& proposal) {
  std::vector<TargetEntry> entries{Entry(path, proposal)};
  std::string error;
  auto journal = UndoJournal::Writer::Begin(state, error);
  if (!journal) return "";
  RenameExecution::Run(entries, FileSys::Real(), {}, journal.get());
  journal->Finish();
  return journal->Path();
}

// The world changed after the run × the undo's word for it.
TEST(UndoAfterKill, TheWorldChangedSinceDecidesWhatUndoDoes) {
  struct Change {
    const char* what;
    std::function<void(const std::string& r)> change;
    Status expected;
    std::map<std::string, std::string> after;  // "" for folders
  };
  const Change changes[] = {
      {"file replaced by mv -f",
       [](const std::string& r) {
         Write(r + "/other", "someone else's");
         fs::rename(r + "/other", r + "/A.txt");
       },
       Status::Replaced,
       {{"A.txt", "someone else's"}}},
      {"file replaced by a new one under the same name",
       [](const std::string& r) {
         fs::remove(r + "/A.txt");
         Write(r + "/A.txt", "new");
       },
       Status::Replaced,
       {{"A.txt", "new"}}},
      {"file moved away",
       [](const std::string& r) { fs::rename(r + "/A.txt", r + "/elsewhere.txt"); },
       Status::Missing,
       {{"elsewhere.txt", "mine"}}},
      {"nothing changed", [](const std::string&) {}, Status::Restored, {{"a.TXT", "mine"}}},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    TempDir tree, state;
    const std::string r = tree.path();
    Write(r + "/a.TXT", "mine");
    const std::string path = RenameOne(state.path(), r + "/a.TXT", "A.txt");
    ASSERT_FALSE(path.empty());
    c.change(r);
    const auto report = UndoJournal::Undo(*UndoJournal::Load(path), FileSys::Real());
    ASSERT_EQ(report.items.size(), 1u);
    EXPECT_EQ(report.items[0].status, c.expected) << UndoJournal::Describe(report.items[0]);
    std::map<std::string, std::string> now;
    for (const auto& e : fs::directory_iterator(r)) now[e.path().filename()] = Read(e.path());
    EXPECT_EQ(now, c.after);
  }
}

TEST(UndoAfterKill, AFolderPutWhereARenamedFolderWasIsLeftAlone) {
  TempDir tree, state;
  const std::string r = tree.path();
  fs::create_directory(r + "/Old Name");
  Write(r + "/Old Name/mine.txt", "mine");
  const std::string path = RenameOne(state.path(), r + "/Old Name", "Old_Name");
  ASSERT_FALSE(path.empty());
  fs::rename(r + "/Old_Name", r + "/kept");
  fs::create_directory(r + "/Old_Name");
  Write(r + "/Old_Name/theirs.txt", "theirs");
  const auto report = UndoJournal::Undo(*UndoJournal::Load(path), FileSys::Real());
  ASSERT_EQ(report.items.size(), 1u);
  EXPECT_EQ(report.items[0].status, Status::Replaced);
  EXPECT_EQ(UndoJournal::Describe(report.items[0]), "replaced since, left alone");
  EXPECT_EQ(Read(r + "/Old_Name/theirs.txt"), "theirs");
  EXPECT_FALSE(fs::exists(r + "/Old Name"));
}

// While the run renames, its journal is locked: an undo of it refuses and
// touches nothing; once the run is over it goes ahead.
TEST(UndoAfterKill, ARunStillRunningIsNotUndone) {
  TempDir tree, state;
  const std::string r = tree.path();
  Write(r + "/a.TXT", "a");
  std::vector<TargetEntry> entries{Entry(r + "/a.TXT", "a.txt")};
  std::string error;
  auto journal = UndoJournal::Writer::Begin(state.path(), error);
  ASSERT_TRUE(journal);
  RenameExecution::Run(entries, FileSys::Real(), {}, journal.get());
  // Progress is on disk after each block, before the end.
  const auto during = UndoJournal::Load(journal->Path());
  ASSERT_TRUE(during);
  EXPECT_EQ(during->renamed, 1u);
  EXPECT_FALSE(during->complete);

  const auto refused = UndoJournal::Undo(*during, FileSys::Real());
  EXPECT_TRUE(refused.stillRunning);
  EXPECT_TRUE(refused.items.empty());
  EXPECT_TRUE(fs::exists(r + "/a.txt"));
  EXPECT_FALSE(UndoJournal::Load(journal->Path())->undone);

  journal->Finish();
  journal.reset();
  const auto done = UndoJournal::Undo(*UndoJournal::Load(during->path), FileSys::Real());
  EXPECT_FALSE(done.stillRunning);
  EXPECT_EQ(done.restored, 1u);
  EXPECT_TRUE(fs::exists(r + "/a.TXT"));
}

// An undo waits for a run that renames meanwhile (another run of the same
// journal folder) instead of going on beside it.
TEST(UndoAfterKill, AnUndoWaitsForAnotherRunToEnd) {
  TempDir tree, state;
  const std::string r = tree.path();
  Write(r + "/a.TXT", "a");
  const std::string path = RenameOne(state.path(), r + "/a.TXT", "a.txt");
  ASSERT_FALSE(path.empty());
  std::string error;
  auto running = UndoJournal::Writer::Begin(state.path(), error);  // holds the folder
  ASSERT_TRUE(running);
  auto undo = std::async(std::launch::async, [&] {
    return UndoJournal::Undo(*UndoJournal::Load(path), FileSys::Real());
  });
  EXPECT_EQ(undo.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_TRUE(fs::exists(r + "/a.txt"));
  running.reset();
  EXPECT_EQ(undo.get().restored, 1u);
  EXPECT_TRUE(fs::exists(r + "/a.TXT"));
}

// Nothing of a run is left only when every item is back (or can never come
// back): an old name taken keeps the run open for a later undo.
TEST(UndoAfterKill, ARunIsMarkedUndoneOnlyWhenNothingOfItIsLeft) {
  TempDir tree, state;
  const std::string r = tree.path();
  Write(r + "/a.TXT", "a");
  const std::string path = RenameOne(state.path(), r + "/a.TXT", "a.txt");
  ASSERT_FALSE(path.empty());
  Write(r + "/a.TXT", "newcomer");
  const auto first = UndoJournal::Undo(*UndoJournal::Load(path), FileSys::Real());
  EXPECT_EQ(first.items[0].status, Status::OldNameTaken);
  EXPECT_FALSE(first.markedUndone);
  EXPECT_FALSE(UndoJournal::Load(path)->undone);
  fs::remove(r + "/a.TXT");
  const auto second = UndoJournal::Undo(*UndoJournal::Load(path), FileSys::Real());
  EXPECT_EQ(second.restored, 1u);
  EXPECT_TRUE(second.markedUndone);
  EXPECT_TRUE(UndoJournal::Load(path)->undone);
}

// A journal made read-only is marked undone beside it, so that the next
// plain undo goes on to the run before.
// root writes into a 0444 file anyway: there the file is made immutable too.
bool SetImmutable(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return ok;
}

TEST(UndoAfterKill, AJournalThatCannotBeWrittenIsMarkedUndoneBesideIt) {
  TempDir tree, state;
  Write(tree.path() + "/a.TXT", "a");
  const std::string path = RenameOne(state.path(), tree.path() + "/a.TXT", "a.txt");
  ASSERT_FALSE(path.empty());
  ::chmod(path.c_str(), 0444);
  if (::geteuid() == 0 && !SetImmutable(path, true)) {
    GTEST_SKIP() << "runs as root and cannot make the journal immutable on this volume";
  }
  ASSERT_LT(::open(path.c_str(), O_WRONLY | O_APPEND), 0);
  const auto report = UndoJournal::Undo(*UndoJournal::Load(path), FileSys::Real());
  if (::geteuid() == 0) SetImmutable(path, false);
  EXPECT_FALSE(report.unreadable);
  EXPECT_FALSE(report.stillRunning);
  ASSERT_EQ(report.items.size(), 1u);
  EXPECT_EQ(report.items[0].status, Status::Restored) << UndoJournal::Describe(report.items[0]);
  EXPECT_EQ(report.restored, 1u);
  EXPECT_TRUE(report.markedUndone);
  EXPECT_TRUE(UndoJournal::Load(path)->undone);
  EXPECT_TRUE(UndoJournal::History(state.path(), true).front().undone);
}

}  // namespace
