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

#include "engine/RenameExecution.h"

namespace {

using FileSys::Error;
using RenameExecution::Outcome;

bool Have(const char* program) {
  const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Runs a shell command; its output goes to the test log only on failure.
bool Sh(const std::string& command, std::string* out = nullptr) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return false;
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  const int status = ::pclose(pipe);
  if (out != nullptr) *out = text;
  return status == 0;
}

class ExfatVolume : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (::geteuid() != 0) {
      skip_ = "mounting an exFAT image needs root";
    } else if (::access("/dev/fuse", F_OK) != 0) {
      skip_ = "no /dev/fuse on this machine";
    } else if (::access("/dev/loop-control", F_OK) != 0) {
      skip_ = "no loop devices on this machine";
    } else if (!Have("mount.exfat-fuse") || !Have("mkfs.exfat") || !Have("losetup")) {
      skip_ = "exfat-fuse, exfatprogs or losetup is not installed";
    }
    if (!skip_.empty()) return;
    char templ[] = "/tmp/quillane-exfat-XXXXXX";
    if (::mkdtemp(templ) == nullptr) {
      skip_ = "no temporary folder";
      return;
    }
    base_ = templ;
    mount_ = base_ + "/mnt";
    std::filesystem::create_directory(mount_);
    std::string out;
    if (!Sh("truncate -s 64M " + base_ + "/img && mkfs.exfat " + base_ + "/img", &out) ||
        !Sh("losetup -f --show " + base_ + "/img", &loop_)) {
      skip_ = "could not make an exFAT image: " + out + loop_;
      loop_.clear();
      return;
    }
    loop_.erase(loop_.find_last_not_of("\n") + 1);
    if (!Sh("mount.exfat-fuse " + loop_ + " " + mount_, &out)) {
      skip_ = "could not mount the exFAT image through FUSE: " + out;
      return;
    }
    mounted_ = true;
  }

  static void TearDownTestSuite() {
    if (mounted_) Sh("umount " + mount_);
    if (!loop_.empty()) Sh("losetup -d " + loop_);
    if (!base_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(base_, ec);
    }
    mounted_ = false;
  }

  void SetUp() override {
    if (!mounted_) GTEST_SKIP() << skip_;
    dir_ = mount_ + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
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
    return TargetEntry{dir_ + "/" + name, name, proposal, true, FileSys::Real().Identify(dir_)};
  }

  static std::string skip_, base_, mount_, loop_;
  static bool mounted_;
  std::string dir_;
};

std::string ExfatVolume::skip_, ExfatVolume::base_, ExfatVolume::mount_, ExfatVolume::loop_;
bool ExfatVolume::mounted_ = false;

TEST_F(ExfatVolume, CaseOnlyChangesOfFilesAndFoldersGoThroughTheTemporaryName) {
  Write("Photo.JPG", "photo");
  std::filesystem::create_directory(dir_ + "/ALBUM");
  std::ofstream(dir_ + "/ALBUM/inside.txt") << "inside";
  std::vector<TargetEntry> entries{Entry("Photo.JPG", "Photo.jpg"), Entry("ALBUM", "Album")};
  const auto outcomes = RenameExecution::Run(entries, FileSys::Real());

  for (const auto& outcome : outcomes) {
    EXPECT_EQ(outcome.outcome, Outcome::Renamed) << FileSys::Describe(outcome.error);
  }
  EXPECT_EQ(Names(), (std::set<std::string>{"Photo.jpg", "Album"}));
  EXPECT_EQ(Read("Photo.jpg"), "photo");
  EXPECT_EQ(Read("Album/inside.txt"), "inside");
  EXPECT_EQ(entries[0].path, dir_ + "/Photo.jpg");
  EXPECT_EQ(entries[1].currentName, "Album");
}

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
