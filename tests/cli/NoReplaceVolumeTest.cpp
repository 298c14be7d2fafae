// quillane-cli on a real volume that refuses RENAME_NOREPLACE (bindfs, like
// sshfs and many other FUSE file systems), with the system call that would
// take the new name slowed down by strace while the test takes that name:
// the other item must survive and the rename must not be reported as done.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Row 14 only: spaces become underscores.
const char* const kRow14 = "00000000000000100000";

bool Have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class NoReplaceVolume : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting bindfs needs root";
    if (::access("/dev/fuse", F_OK) != 0) GTEST_SKIP() << "no /dev/fuse on this machine";
    if (!Have("bindfs") || !Have("strace")) GTEST_SKIP() << "bindfs or strace is not installed";
    char templ[] = "/tmp/quillane-bindfs-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    base_ = templ;
    under_ = base_ + "/under";
    mount_ = base_ + "/mnt";
    fs::create_directory(under_);
    fs::create_directory(mount_);
    if (std::system(("bindfs " + under_ + " " + mount_).c_str()) != 0) {
      GTEST_SKIP() << "bindfs could not mount a folder";
    }
    mounted_ = true;
    std::ofstream(mount_ + "/probe") << "";
    const int refused = ::renameat2(AT_FDCWD, (mount_ + "/probe").c_str(), AT_FDCWD,
                                    (mount_ + "/probe2").c_str(), RENAME_NOREPLACE);
    if (refused == 0) GTEST_SKIP() << "this bindfs supports RENAME_NOREPLACE; nothing to test";
    fs::remove(mount_ + "/probe");
  }

  void TearDown() override {
    if (mounted_) {
      const int status = std::system(("umount " + mount_).c_str());
      (void)status;  // best effort: a mount that is gone already needs nothing
    }
    if (!base_.empty()) {
      std::error_code ec;
      fs::remove_all(base_, ec);
    }
  }

  struct Run {
    int exitCode = -1;
    std::string err;
  };

  // Runs quillane-cli --apply on `path` under strace, which delays every call
  // of `syscall` by `delayUs`; `meanwhile` runs while the first call waits.
  Run ApplyWithDelay(const std::string& path, const char* syscall, int delayUs,
                     const std::function<void()>& meanwhile) {
    const std::string errFile = base_ + "/stderr";
    const pid_t pid = ::fork();
    if (pid == 0) {
      // LeakSanitizer cannot work under ptrace; in a sanitizer build the
      // traced program runs without it.
      const char* asan = std::getenv("ASAN_OPTIONS");
      const std::string options = std::string(asan ? asan : "") + ":detect_leaks=0";
      ::setenv("ASAN_OPTIONS", options.c_str(), 1);
      if (!::freopen("/dev/null", "w", stdout) || !::freopen(errFile.c_str(), "w", stderr)) {
        ::_exit(127);
      }
      const std::string inject =
          std::string("inject=") + syscall + ":delay_enter=" + std::to_string(delayUs);
      const std::string trace = std::string("trace=") + syscall;
      ::execlp("strace", "strace", "-f", "-qq", "-o", "/dev/null", "-e", trace.c_str(), "-e",
               inject.c_str(), QUILLANE_CLI_PATH, "--rules", kRow14, "--apply", path.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs / 3));
    meanwhile();
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(errFile)};
  }

  std::string base_, under_, mount_;
  bool mounted_ = false;
};

TEST_F(NoReplaceVolume, FileCreatedWhileTheLinkIsOnItsWaySurvives) {
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE(trial);
    std::ofstream(mount_ + "/a b.txt") << "mine";
    const Run run = ApplyWithDelay(mount_ + "/a b.txt", "linkat", 400000,
                                   [&] { std::ofstream(mount_ + "/a_b.txt") << "theirs"; });
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("skipped (exists)"), std::string::npos) << run.err;
    EXPECT_EQ(Read(mount_ + "/a_b.txt"), "theirs");
    EXPECT_EQ(Read(mount_ + "/a b.txt"), "mine");
    fs::remove(mount_ + "/a_b.txt");
    fs::remove(mount_ + "/a b.txt");
  }
}

TEST_F(NoReplaceVolume, FolderCreatedWhileTheNameIsReservedSurvives) {
  fs::create_directory(mount_ + "/x y");
  std::ofstream(mount_ + "/x y/mine.txt") << "mine";
  const Run run = ApplyWithDelay(mount_ + "/x y", "mkdirat", 400000, [&] {
    fs::create_directory(mount_ + "/x_y");
    std::ofstream(mount_ + "/x_y/theirs.txt") << "theirs";
  });
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("skipped (exists)"), std::string::npos) << run.err;
  EXPECT_EQ(Read(mount_ + "/x_y/theirs.txt"), "theirs");
  EXPECT_EQ(Read(mount_ + "/x y/mine.txt"), "mine");
}

TEST_F(NoReplaceVolume, PlainRenamesStillWork) {
  std::ofstream(mount_ + "/c d.txt") << "file";
  fs::create_directory(mount_ + "/e f");
  const Run file = ApplyWithDelay(mount_ + "/c d.txt", "linkat", 0, [] {});
  const Run folder = ApplyWithDelay(mount_ + "/e f", "mkdirat", 0, [] {});
  EXPECT_EQ(file.exitCode, 0) << file.err;
  EXPECT_EQ(folder.exitCode, 0) << folder.err;
  EXPECT_EQ(Read(mount_ + "/c_d.txt"), "file");
  EXPECT_TRUE(fs::is_directory(mount_ + "/e_f"));
  EXPECT_FALSE(fs::exists(mount_ + "/c d.txt"));
  EXPECT_FALSE(fs::exists(mount_ + "/e f"));
}

}  // namespace
