// Renaming on a real volume that ignores letter case: a small exFAT image
// mounted through FUSE, the way many systems mount USB sticks. FUSE reports
// its own file-system type, so nothing here may depend on knowing "exfat".
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "../ExfatMount.h"
#include "engine/RenameExecution.h"

namespace {

using FileSys::Error;
using RenameExecution::Outcome;

// One volume serves the whole suite: it is mounted once before the first test and unmounted after
// the last. Each test works in its own directory on it.
class ExfatVolume : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { volume_.Mount(); }
  static void TearDownTestSuite() { volume_.Unmount(); }

  void SetUp() override {
    // If mounting failed, each test is skipped with the reason the volume recorded, rather than
    // failing.
    if (!volume_.mounted) GTEST_SKIP() << volume_.skip;
    // Naming the directory after the test keeps tests from seeing each other's files on the shared
    // volume.
    dir_ = volume_.mount + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directory(dir_);
  }

  void Write(const std::string& name, const std::string& contents) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << contents;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::set<std::string> Names() {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      out.insert(e.path().filename().string());
    }
    return out;
  }
  TargetEntry Entry(const std::string& name, const std::string& proposal) {
    // Gives the full path, the current name and the proposed name, then a flag and the identity of
    // the test directory as FileSys::Real reports it.
    return TargetEntry{dir_ + "/" + name, name, proposal, true, FileSys::Real().Identify(dir_)};
  }

  static inline ExfatMount::Volume volume_;
  std::string dir_;
};

TEST_F(ExfatVolume, CaseOnlyChangesOfFilesAndFoldersGoThroughTheTemporaryName) {
  Write("Photo.JPG", "photo");
  std::filesystem::create_directory(dir_ + "/ALBUM");
  std::ofstream(dir_ + "/ALBUM/inside.txt") << "inside";
  // Each proposal differs from its current name only in letter case, which this volume treats as
  // the same name.
  std::vector<TargetEntry> entries{Entry("Photo.JPG", "Photo.jpg"), Entry("ALBUM", "Album")};
  const auto outcomes = RenameExecution::Run(entries, FileSys::Real());

  for (const auto& outcome : outcomes) {
    EXPECT_EQ(outcome.outcome, Outcome::Renamed) << FileSys::Describe(outcome.error);
  }
  EXPECT_EQ(Names(), (std::set<std::string>{"Photo.jpg", "Album"}));
  EXPECT_EQ(Read("Photo.jpg"), "photo");
  EXPECT_EQ(Read("Album/inside.txt"), "inside");
  // Run updates the entries in place: the path and the current name follow the new names.
  EXPECT_EQ(entries[0].path, dir_ + "/Photo.jpg");
  EXPECT_EQ(entries[1].currentName, "Album");
}

// "Ｂ.JPG" to "B.jpg" would collide with the existing "b.JPG" when case is ignored. The outcome
// must be Exists, the proposal must stay as it was, and both files must keep their names and
// contents.
TEST_F(ExfatVolume, AnotherItemThatMatchesIgnoringCaseIsNeverTouched) {
  Write("\xEF\xBC\xA2.JPG", "full-width");  // «Ｂ.JPG»
  Write("b.JPG", "other");
  std::vector<TargetEntry> entries{Entry("\xEF\xBC\xA2.JPG", "B.jpg")};
  const auto outcomes = RenameExecution::Run(entries, FileSys::Real());

  EXPECT_EQ(outcomes[0].outcome, Outcome::Exists);
  EXPECT_EQ(entries[0].proposedName, "B.jpg");
  EXPECT_EQ(Names(), (std::set<std::string>{"\xEF\xBC\xA2.JPG", "b.JPG"}));
  EXPECT_EQ(Read("\xEF\xBC\xA2.JPG"), "full-width");
  EXPECT_EQ(Read("b.JPG"), "other");
}

TEST_F(ExfatVolume, PlainRenamesWorkAlthoughTheVolumeRefusesTheNoReplaceFlag) {
  Write("a b.txt", "mine");
  Write("taken.txt", "theirs");
  Write("c d.txt", "second");
  std::filesystem::create_directory(dir_ + "/x y");
  // The second entry targets an existing file. It must come back as Exists with both files intact,
  // while the other two renames still succeed.
  std::vector<TargetEntry> entries{Entry("a b.txt", "a_b.txt"), Entry("c d.txt", "taken.txt"),
                                   Entry("x y", "x_y")};
  const auto outcomes = RenameExecution::Run(entries, FileSys::Real());

  EXPECT_EQ(outcomes[0].outcome, Outcome::Renamed);
  EXPECT_EQ(outcomes[1].outcome, Outcome::Exists);
  EXPECT_EQ(outcomes[2].outcome, Outcome::Renamed);
  EXPECT_EQ(Names(), (std::set<std::string>{"a_b.txt", "taken.txt", "c d.txt", "x_y"}));
  EXPECT_EQ(Read("a_b.txt"), "mine");
  EXPECT_EQ(Read("taken.txt"), "theirs");
  EXPECT_EQ(Read("c d.txt"), "second");
}

}  // namespace
