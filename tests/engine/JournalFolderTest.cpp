// The journal folder holds only our files, and only ours are read or pruned.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "../TempDir.h"
#include "engine/UndoJournal.h"

namespace {

namespace fs = std::filesystem;

void Write(const std::string& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

std::unique_ptr<UndoJournal::Writer> NewJournal(const std::string& folder) {
  std::string error;
  auto journal = UndoJournal::Writer::Begin(folder, error);
  EXPECT_TRUE(journal) << error;
  return journal;
}

const std::string kOurHeader = "quillane-undo 1\t1700000000\n";

// Journal file kind → rejected at once (a FIFO or device would block or
// never end), not listed, and never deleted by pruning.
TEST(JournalFolder, FilesThatAreNotOurJournalsAreRejectedAndNeverDeleted) {
  struct Kind {
    const char* what;
    const char* name;
    std::function<void(const std::string& path)> make;
    fs::file_type type;
    bool unreadable = true;  // named by path, it is still not read
  };
  const Kind kinds[] = {
      {"FIFO", "20000101-000000-000001.journal",
       [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, fs::file_type::fifo},
      {"link to /dev/zero", "20000101-000000-000002.journal",
       [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, fs::file_type::symlink},
      {"folder", "20000101-000000-000003.journal",
       [](const std::string& p) { fs::create_directory(p); }, fs::file_type::directory},
      {"oversized", "20000101-000000-000004.journal",
       [](const std::string& p) {
         Write(p, kOurHeader);
         fs::resize_file(p, UndoJournal::kMaxJournalBytes + 1);  // sparse
       },
       fs::file_type::regular},
      {"folder of identity 0 0", "20000101-000000-000005.journal",
       [](const std::string& p) { Write(p, kOurHeader + "F\t0\t0\t0\t/tmp\nS\t0\ta\tb\t\n"); },
       fs::file_type::regular},
      {"foreign file with our kind of name", "20000101-000000-000006.journal",
       [](const std::string& p) { Write(p, "my notes\n"); }, fs::file_type::regular},
      // Read when named, but neither listed nor pruned.
      {"foreign file, other name", "notes.journal",
       [](const std::string& p) { Write(p, kOurHeader); }, fs::file_type::regular, false},
  };
  TempDir state;
  for (const Kind& k : kinds) k.make(state.path() + "/" + k.name);
  for (const Kind& k : kinds) {
    if (!k.unreadable) continue;
    SCOPED_TRACE(k.what);
    std::string why;
    EXPECT_FALSE(UndoJournal::Load(state.path() + "/" + k.name, false, &why));
    EXPECT_FALSE(why.empty());
  }
  for (std::size_t i = 0; i < UndoJournal::kKeep + 5; ++i) NewJournal(state.path());
  const auto history = UndoJournal::History(state.path(), true);
  EXPECT_EQ(history.size(), UndoJournal::kKeep);
  for (const auto& run : history) EXPECT_NE(run.id.rfind("2000", 0), 0u) << run.id;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(fs::symlink_status(state.path() + "/" + k.name).type(), k.type);
  }
}

// With the journal folder a link to a folder of the user's, nothing there
// is deleted, not even files that look like ours.
TEST(JournalFolder, NothingIsPrunedThroughALinkedFolder) {
  TempDir home;
  const std::string notes = home.path() + "/notes";
  fs::create_directory(notes);
  for (int i = 0; i < 150; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/20000101-000000-%06d.journal", i);
    Write(notes + name, i % 2 ? kOurHeader : "a note\n");
  }
  fs::create_directory_symlink(notes, home.path() + "/quillane");
  for (int i = 0; i < 3; ++i) NewJournal(home.path() + "/quillane");
  std::size_t left = 0;
  for (const auto& e : fs::directory_iterator(notes)) {
    left += e.path().filename().string().starts_with("20000101-");
  }
  EXPECT_EQ(left, 150u);
}

// History reads runs one at a time without their steps.
TEST(JournalFolder, HistoryCountsWithoutKeepingSteps) {
  TempDir state;
  Write(state.path() + "/20240101-000000-000000.journal",
        kOurHeader + "F\t0\t5\t7\t/d\nS\t0\ta\tb\t\nS\t0\tc\td\t\nD\t0\tR\nD\t1\tK\nE\n");
  const auto history = UndoJournal::History(state.path(), true);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].planned, 2u);
  EXPECT_EQ(history[0].renamed, 1u);
  EXPECT_TRUE(history[0].steps.empty());
  EXPECT_TRUE(history[0].complete);
  const auto full = UndoJournal::Load(history[0].path);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->steps.size(), 2u);
}

}  // namespace
