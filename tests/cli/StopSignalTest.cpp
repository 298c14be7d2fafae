// quillane-cli --apply and stop signals: the first stops the run between
// two blocks (with --json, a summary that says so); a second ends it at
// once, also while it waits on a share that does not answer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

// Starts `argv` with its output in files of `io` and its journals in `state`.
pid_t Start(const std::vector<std::string>& args, const std::string& io, const std::string& state) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A shell that starts the tests in the background ignores SIGINT, and
    // that is inherited: the program is to see it as from a terminal.
    ::signal(SIGINT, SIG_DFL);
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") + ":detect_leaks=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    if (!::freopen((io + "/out").c_str(), "w", stdout) ||
        !::freopen((io + "/err").c_str(), "w", stderr)) {
      ::_exit(127);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// The status of `pid` once it has ended, or nullopt after `limit`.
std::optional<int> WaitFor(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

// Each rename is slowed down by strace, so that the signal comes while the
// run goes; the run stops after the folder in hand and says so.
TEST(StopSignal, TheFirstSignalStopsBetweenBlocksWithAnInterruptedSummary) {
  if (!Have("strace")) GTEST_SKIP() << "strace is not installed";
  TempDir tree, io, state;
  for (int f = 0; f < 12; ++f) {
    const std::string sub = tree.path() + "/sub" + std::to_string(f);
    fs::create_directory(sub);
    for (int i = 0; i < 3; ++i) std::ofstream(sub + "/a " + std::to_string(i)) << "x";
  }
  const pid_t pid = Start({"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=renameat2", "-e",
                           "inject=renameat2:delay_exit=60000", QUILLANE_CLI_PATH, "--rules",
                           kRow14, "-r", "--json", "--apply", tree.path()},
                          io.path(), state.path());
  // Once the journal holds the first block's progress, the run is under way.
  auto progressed = [&] {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(state.path() + "/quillane", ec)) {
      if (Read(e.path()).find("\nD\t") != std::string::npos) return true;
    }
    return false;
  };
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!progressed() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
  }
  // The signal goes to the program, not to strace (its parent).
  std::istringstream children(
      Read("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
  pid_t program = 0;
  children >> program;
  ASSERT_GT(program, 0);
  ::kill(program, SIGINT);
  const std::optional<int> status = WaitFor(pid, 30s);
  ASSERT_TRUE(status);
  const std::string out = Read(io.path() + "/out");
  const std::string err = Read(io.path() + "/err");
  std::istringstream lines(out);
  nlohmann::json last;
  for (std::string line; std::getline(lines, line);) last = nlohmann::json::parse(line);
  ASSERT_TRUE(last.contains("summary")) << out << err;
  EXPECT_EQ(last["summary"]["interrupted"], true) << out;
  EXPECT_LT(last["summary"]["renamed"].get<int>(), 36) << out;
  EXPECT_NE(err.find("interrupted"), std::string::npos) << err;
}

// A FUSE share whose daemon is stopped, as a dead NAS looks: the run waits
// in a system call; the first signal cannot stop it there, the second ends it.
TEST(StopSignal, TheSecondSignalEndsARunBlockedOnAHungShare) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting bindfs needs root";
  if (::access("/dev/fuse", F_OK) != 0) GTEST_SKIP() << "no /dev/fuse on this machine";
  if (!Have("bindfs")) GTEST_SKIP() << "bindfs is not installed";
  TempDir base, io, state;
  const std::string under = base.path() + "/under", mount = base.path() + "/mnt";
  fs::create_directory(under);
  fs::create_directory(mount);
  std::ofstream(under + "/a b.txt") << "x";
  const pid_t daemon = ::fork();
  if (daemon == 0) {
    ::execlp("bindfs", "bindfs", "-f", under.c_str(), mount.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  struct stat st;
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!fs::exists(mount + "/a b.txt") && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(20ms);
  }
  if (::stat((mount + "/a b.txt").c_str(), &st) != 0) {
    ::kill(daemon, SIGTERM);
    ::waitpid(daemon, nullptr, 0);
    GTEST_SKIP() << "bindfs could not mount a folder";
  }
  ::kill(daemon, SIGSTOP);
  const pid_t pid = Start({QUILLANE_CLI_PATH, "--rules", kRow14, "--apply", mount + "/a b.txt"},
                          io.path(), state.path());
  std::this_thread::sleep_for(300ms);
  ::kill(pid, SIGINT);
  const std::optional<int> first = WaitFor(pid, 500ms);
  EXPECT_FALSE(first) << "the run ended on the first signal while the share hung";
  std::optional<int> second = first;
  if (!first) {
    ::kill(pid, SIGINT);
    second = WaitFor(pid, 5s);
  }
  ::kill(daemon, SIGCONT);
  EXPECT_EQ(std::system(("umount " + mount).c_str()), 0);
  ::waitpid(daemon, nullptr, 0);
  if (!second) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  ASSERT_TRUE(second) << "a second signal did not end the run";
  EXPECT_TRUE(WIFSIGNALED(*second));
  if (WIFSIGNALED(*second)) {
    EXPECT_EQ(WTERMSIG(*second), SIGINT);
  }
}

}  // namespace
