// quillane-cli killed at a chosen system call on a real exFAT volume
// through FUSE (no RENAME_NOREPLACE, no hard links), then --undo: the tree
// is as it was, nothing is left under a temporary name or as an empty
// placeholder, and nothing the undo calls restored is anything else.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "../ExfatMount.h"

namespace {

namespace fs = std::filesystem;

// Reads in binary mode so the snapshot compares bytes exactly.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Maps each path below root, relative to it, to the file's bytes, with "/" standing for a folder.
// Equal maps mean no item was renamed, left behind, lost or changed.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    out[fs::relative(e.path(), root).string()] = e.is_directory() ? "/" : Read(e.path());
  }
  return out;
}

class ExfatKill : public ::testing::Test {
 protected:
  // Mounts once for the whole suite. SetUp then skips every test, giving volume_.skip as the
  // reason, if mounting failed.
  static void SetUpTestSuite() { volume_.Mount(); }
  static void TearDownTestSuite() { volume_.Unmount(); }
  void SetUp() override {
    if (!volume_.mounted) GTEST_SKIP() << volume_.skip;
    if (!ExfatMount::Have("strace")) GTEST_SKIP() << "strace is not installed";
  }
  static inline ExfatMount::Volume volume_;
};

TEST_F(ExfatKill, KilledAtARenameThenUndoneGivesTheTreeBack) {
  struct Case {
    const char* what;
    std::string name;
    bool folder;
    const char* rules;
  };
  const Case cases[] = {
      {"case-only change", "Report.PDF", false, "00000000000001000000"},
      {"width change", "\uFF32\uFF45\uFF50\uFF4F\uFF52\uFF54.txt", false, "00000000000010000000"},
      {"folder", "x y", true, "00000000000000100000"},
  };
  const std::string state = volume_.base + "/state";
  for (const Case& c : cases) {
    // `when` picks which renameat call strace answers with SIGKILL, so each pass stops the apply
    // at a different step.
    for (int when = 1; when <= 3; ++when) {
      SCOPED_TRACE(std::string(c.what) + ", killed at renameat " + std::to_string(when));
      const std::string dir = volume_.mount + "/k";
      // Both folders are cleared so each pass starts from a fresh tree, and the state folder holds
      // nothing from an earlier pass.
      fs::remove_all(dir);
      fs::remove_all(state);
      fs::create_directory(dir);
      if (c.folder) {
        fs::create_directory(dir + "/" + c.name);
        std::ofstream(dir + "/" + c.name + "/inside") << "kept";
      } else {
        std::ofstream(dir + "/" + c.name) << "precious data";
      }
      const auto before = Snapshot(dir);
      // The state folder is given to both the apply and the undo. Leak checking is off because
      // LeakSanitizer cannot work under ptrace.
      const std::string env = "XDG_STATE_HOME=" + state + " ASAN_OPTIONS=detect_leaks=0 ";
      std::string out;
      // The apply is expected to die, so its result goes unchecked.
      ExfatMount::Sh(env +
                         "strace -f -qq -o /dev/null -e trace=renameat -e "
                         "inject=renameat:signal=SIGKILL:when=" +
                         std::to_string(when) + " " + QUILLANE_CLI_PATH + " --rules " + c.rules +
                         " --apply '" + dir + "/" + c.name + "'",
                     &out);
      ExfatMount::Sh(env + QUILLANE_CLI_PATH + " --undo", &out);
      // Whatever the killed apply left behind, the undo must give back exactly the snapshot taken
      // before it.
      EXPECT_EQ(Snapshot(dir), before) << out;
    }
  }
}

}  // namespace
