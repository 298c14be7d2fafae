// Runs the real quillane-cli executable on names and temporary trees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Only row 13 (extension to lower case): predictable proposals that do not
// depend on the other rules' details.
const std::string kRow13 = "00000000000001000000";
// Rows 13 and 14: extensions to lower case, spaces to underscores.
const std::string kRows13And14 = "00000000000001100000";

struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the program with `args`, feeding `input` to its standard input.
Outcome RunCli(const std::vector<std::string>& args, const std::string& input = {}) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(QUILLANE_CLI_PATH));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(QUILLANE_CLI_PATH, argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  fcntl(in[1], F_SETFL, O_NONBLOCK);

  Outcome run;
  std::size_t written = 0;
  bool inOpen = true, outOpen = true, errOpen = true;
  if (input.empty()) {
    close(in[1]);
    inOpen = false;
  }
  // Write and read at the same time, so that neither side blocks on a full pipe.
  while (outOpen || errOpen) {
    std::vector<pollfd> fds;
    if (inOpen) fds.push_back({in[1], POLLOUT, 0});
    if (outOpen) fds.push_back({out[0], POLLIN, 0});
    if (errOpen) fds.push_back({err[0], POLLIN, 0});
    if (poll(fds.data(), fds.size(), 30000) <= 0) break;
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == in[1]) {
        const ssize_t n = write(in[1], input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        if (n < 0 || written == input.size()) {
          close(in[1]);
          inOpen = false;
        }
        continue;
      }
      char buffer[65536];
      const ssize_t n = read(p.fd, buffer, sizeof buffer);
      std::string& target = p.fd == out[0] ? run.out : run.err;
      if (n > 0) {
        target.append(buffer, static_cast<std::size_t>(n));
      } else {
        close(p.fd);
        (p.fd == out[0] ? outOpen : errOpen) = false;
      }
    }
  }
  if (inOpen) close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::vector<nlohmann::json> objects;
  for (const std::string& line : Lines(text)) objects.push_back(nlohmann::json::parse(line));
  return objects;
}

// A fresh folder for each test, removed afterwards.
class CliTree : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "quillane-cli-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    root_ = templ;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }
  void File(const std::string& relative, const std::string& content = "") const {
    std::ofstream(Path(relative), std::ios::binary) << content;
  }
  void Folder(const std::string& relative) const { fs::create_directories(Path(relative)); }
  std::string Content(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Has(const std::string& relative) const {
    struct stat st;
    return lstat(Path(relative).c_str(), &st) == 0;
  }

  std::string root_;
};

TEST(CliArguments, UsageErrorsExitTwoWithOneLineAndHelpPointer) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{}, "no PATH given"},
      {{"--bogus", "x"}, "unknown option '--bogus'"},
      {{"-q", "x"}, "unknown option '-q'"},
      {{"--rules", "0101", "x"}, "twenty 0/1 digits"},
      {{"--rules", "0000000000000000000X", "x"}, "twenty 0/1 digits"},
      {{"x", "--rules"}, "option '--rules' needs"},
      {{"--enable", "20", "x"}, "'--enable 20': expected rows 0-19"},
      {{"--disable", "NoSuchRule", "x"}, "'--disable NoSuchRule'"},
      {{"--enable", "5-3", "x"}, "'--enable 5-3'"},
      {{"--names", "x"}, "give no PATH"},
      {{"--names", "--apply"}, "cannot be combined with '--apply'"},
      {{"--names", "-r"}, "cannot be combined with '--recursive'"},
      {{"-0", "x"}, "'-0' only applies to '--names'"},
      {{"--apply=yes", "x"}, "option '--apply' takes no value"},
      {{"-j", "0", "x"}, "'-j' needs a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Outcome run = RunCli(c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
  }
}

TEST(CliArguments, HelpVersionAndRuleList) {
  const Outcome help = RunCli({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("Usage: quillane-cli", 0), 0u);

  const Outcome version = RunCli({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "quillane-cli 4.1.0\n");

  const Outcome list = RunCli({"--list-rules"});
  EXPECT_EQ(list.exitCode, 0);
  const auto lines = Lines(list.out);
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[13], "13  on   Convert - Extensions to Lower Case");
  EXPECT_EQ(lines[16], "16  off  Convert - Unicode Normalization (NFKC)");
}

TEST(CliArguments, RuleSelectionCombinesRulesEnableAndDisable) {
  // "Ｒｅｐｏｒｔ.PDF": row 12 turns the full-width letters into ASCII, row 13
  // lowers the extension.
  const std::string name = "\uFF32\uFF45\uFF50\uFF4F\uFF52\uFF54.PDF\n";
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"--rules", kRow13}, "\uFF32\uFF45\uFF50\uFF4F\uFF52\uFF54.pdf"},
      {{"--rules", kRow13, "--enable", "12"}, "Report.pdf"},
      {{"--disable", "all", "--enable", "Replace_Other"}, "Report.PDF"},
      {{"--disable", "all", "--enable", "SR.Convert_ExtensionsLowerCase,12"}, "Report.pdf"},
      {{"--disable", "12-13"}, ""},
      {{"--rules", "00000000000000000000"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = {"--names", "--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = RunCli(args, name);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto objects = JsonLines(run.out);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]["proposal"], c.expected);
  }
}

TEST(CliNames, NulSeparatedNamesKeepLineBreaksEmptyNamesAndInvalidBytes) {
  // Records: a newline inside a name, U+2028 inside a name, an empty name,
  // invalid UTF-8, and a last name without a terminator.
  const std::string input = std::string("a\nb.JPG") + '\0' + "x\u2028y.JPG" + '\0' + '\0' +
                            "bad\xFF.JPG" + '\0' + "ok.TXT";
  const Outcome run = RunCli({"--names", "-0", "--json", "--rules", kRow13}, input);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 6u) << run.out;
  // One object per line: line breaks inside names are escaped, U+2028 too.
  EXPECT_NE(lines[1].find("x\\u2028y.JPG"), std::string::npos) << lines[1];

  const auto o = JsonLines(run.out);
  EXPECT_EQ(o[0]["name"], "a\nb.JPG");
  EXPECT_EQ(o[0]["proposal"], "a\nb.jpg");
  EXPECT_EQ(o[0]["hits"], nlohmann::json::array({13}));
  EXPECT_EQ(o[1]["proposal"], "x\u2028y.jpg");
  EXPECT_EQ(o[2]["name"], "");
  EXPECT_EQ(o[2]["proposal"], "");
  EXPECT_EQ(o[2]["hits"], nlohmann::json::array());
  EXPECT_EQ(o[3]["name"], "bad\\xFF.JPG");
  EXPECT_EQ(o[3]["proposal"], "");
  EXPECT_EQ(o[3]["invalid_utf8"], true);
  EXPECT_EQ(o[4]["name"], "ok.TXT");
  EXPECT_EQ(o[4]["proposal"], "ok.txt");
  EXPECT_FALSE(o[4].contains("invalid_utf8"));
  const auto& summary = o[5]["summary"];
  EXPECT_EQ(summary["names"], 5);
  EXPECT_EQ(summary["proposals"], 3);
  EXPECT_EQ(summary["invalid_utf8"], 1);
}

TEST(CliNames, TextOutputIsOneLinePerChangedName) {
  const Outcome lines =
      RunCli({"--names", "--rules", kRow13}, "Photo.JPG\n\nsame.txt\nback\\slash.PNG\n");
  EXPECT_EQ(lines.exitCode, 0);
  EXPECT_EQ(lines.out, "Photo.JPG \u2192 Photo.jpg\nback\\\\slash.PNG \u2192 back\\\\slash.png\n");

  // Control characters, C1 controls and U+2028 are escaped, so are invalid bytes.
  const std::string input = std::string("a\nb.JPG") + '\0' + "bad\xFF.JPG" + '\0' + "t\tx\x7F.JPG" +
                            '\0' + "n\u0085l\u2029.JPG" + '\0';
  const Outcome nul = RunCli({"--names", "-0", "--rules", kRow13}, input);
  EXPECT_EQ(nul.exitCode, 0);
  EXPECT_EQ(nul.out,
            "a\\nb.JPG \u2192 a\\nb.jpg\n"
            "t\\tx\\x7F.JPG \u2192 t\\tx\\x7F.jpg\n"
            "n\\u{0085}l\\u{2029}.JPG \u2192 n\\u{0085}l\\u{2029}.jpg\n");
  EXPECT_NE(nul.err.find("bad\\xFF.JPG: not valid UTF-8"), std::string::npos) << nul.err;
}

TEST(CliNames, ThreadsGiveTheSameResultsAsOne) {
  // Enough names for several threads; every rule on.
  const std::vector<std::string> parts = {"Report",
                                          " ",
                                          "\uFF32\uFF45",
                                          "\u2460",
                                          "\u3000",
                                          "\U0001F44D\U0001F3FB",
                                          "\uFF76\uFF9E",
                                          "e\u0301",
                                          "\U0001F1EF\U0001F1F5",
                                          "?",
                                          "--",
                                          "__",
                                          "\u200B",
                                          "\uF8F0",
                                          "\u2F00",
                                          ".JPG"};
  std::string input;
  for (int i = 0; i < 12000; ++i) {
    for (int k = 0; k < 4; ++k) input += parts[(i * 7 + k * 5 + i / 16) % parts.size()];
    input += '\n';
  }
  const Outcome one = RunCli({"--names", "--json", "--enable", "all", "-j", "1"}, input);
  const Outcome three = RunCli({"--names", "--json", "--enable", "all", "-j", "3"}, input);
  ASSERT_EQ(one.exitCode, 0) << one.err;
  EXPECT_EQ(Lines(one.out).size(), 12001u);
  EXPECT_TRUE(one.out == three.out);
}

TEST_F(CliTree, JsonDescribesEveryEntry) {
  File("A.JPG");
  File("b.txt");
  const Outcome run = RunCli({"--json", "--rules", kRow13, Path("A.JPG"), Path("b.txt")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto o = JsonLines(run.out);
  ASSERT_EQ(o.size(), 3u);
  EXPECT_EQ(
      o[0],
      nlohmann::json(
          {{"name", "A.JPG"}, {"proposal", "A.jpg"}, {"hits", {13}}, {"path", Path("A.JPG")}}));
  EXPECT_EQ(o[1]["proposal"], "");
  EXPECT_EQ(o[2], nlohmann::json::parse(
                      R"({"summary":{"names":2,"proposals":1,"invalid_utf8":0,"errors":0}})"));
  EXPECT_TRUE(Has("A.JPG")) << "a dry run renamed something";
}

TEST_F(CliTree, ApplyNeverOverwritesAndReportsTheCollision) {
  File("Photo.JPG", "upper");
  File("Photo.jpg", "lower");
  File("Other.JPG", "other");
  const Outcome run = RunCli({"--apply", "--rules", kRow13, Path("Other.JPG"), Path("Photo.JPG")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, Path("Other.JPG") + " \u2192 Other.jpg\n");
  EXPECT_NE(run.err.find(Path("Photo.JPG") + " \u2192 Photo.jpg: skipped (exists)"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Content("Photo.JPG"), "upper");
  EXPECT_EQ(Content("Photo.jpg"), "lower");
  EXPECT_EQ(Content("Other.jpg"), "other");
  EXPECT_FALSE(Has("Other.JPG"));
}

TEST_F(CliTree, ApplyInListOrderFirstEntryWinsTheName) {
  // Both propose "x.jpg": the first listed gets it, the second is skipped.
  File("x.JPG", "first");
  File("x.Jpg", "second");
  const Outcome run =
      RunCli({"--apply", "--json", "--rules", kRow13, Path("x.Jpg"), Path("x.JPG")});
  EXPECT_EQ(run.exitCode, 1);
  const auto o = JsonLines(run.out);
  ASSERT_EQ(o.size(), 3u);
  EXPECT_EQ(o[0]["result"], "renamed");
  EXPECT_EQ(o[1]["result"], "exists");
  EXPECT_EQ(o[2]["summary"]["renamed"], 1);
  EXPECT_EQ(o[2]["summary"]["skipped"], 1);
  EXPECT_EQ(Content("x.jpg"), "second");
  EXPECT_EQ(Content("x.JPG"), "first");
}

TEST_F(CliTree, RecursiveRenamesChildrenBeforeTheirFolderAndLeavesDotNamesAlone) {
  Folder("Top Dir/Sub Dir/.hidden dir");
  File("Top Dir/Sub Dir/Inner File.TXT", "inner");
  File("Top Dir/Sub Dir/.hidden dir/Hidden File.TXT", "hidden");
  File("Top Dir/.dot File.TXT", "dot");
  File("Top Dir/plain.txt");

  const Outcome dry = RunCli({"-r", "--rules", kRows13And14, Path("Top Dir")});
  ASSERT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_EQ(dry.out, Path("Top Dir/Sub Dir/Inner File.TXT") + " \u2192 Inner_File.txt\n" +
                         Path("Top Dir/Sub Dir") + " \u2192 Sub_Dir\n" + Path("Top Dir") +
                         " \u2192 Top_Dir\n");

  const Outcome apply = RunCli({"-r", "--apply", "--rules", kRows13And14, Path("Top Dir")});
  EXPECT_EQ(apply.exitCode, 0) << apply.err;
  EXPECT_EQ(apply.out, dry.out);
  EXPECT_EQ(Content("Top_Dir/Sub_Dir/Inner_File.txt"), "inner");
  EXPECT_EQ(Content("Top_Dir/Sub_Dir/.hidden dir/Hidden File.TXT"), "hidden");
  EXPECT_EQ(Content("Top_Dir/.dot File.TXT"), "dot");

  // Nothing left to do: exit 0, no output.
  const Outcome again = RunCli({"-r", "--apply", "--rules", kRows13And14, Path("Top_Dir")});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(again.out, "");
}

TEST_F(CliTree, DotArgumentsAndSymlinkedFolders) {
  Folder("work");
  Folder("elsewhere");
  File("elsewhere/Far File.TXT");
  File(".hidden.TXT");
  ASSERT_EQ(symlink("../elsewhere", Path("work/Link Name").c_str()), 0);

  // The link itself is an entry; what it points to is not visited.
  const Outcome run = RunCli({"-r", "--rules", kRows13And14, Path("work")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, Path("work/Link Name") + " \u2192 Link_Name\n");

  // A PATH whose name begins with "." is skipped, with a note.
  const Outcome dot = RunCli({"--rules", kRow13, Path(".hidden.TXT")});
  EXPECT_EQ(dot.exitCode, 0);
  EXPECT_EQ(dot.out, "");
  EXPECT_NE(dot.err.find("begins with \".\""), std::string::npos) << dot.err;

  // A missing PATH is an error (exit 1), and the others are still worked on.
  const Outcome missing =
      RunCli({"--rules", kRow13, Path("nothing"), Path("elsewhere/Far File.TXT")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.out, Path("elsewhere/Far File.TXT") + " \u2192 Far File.txt\n");
  EXPECT_NE(missing.err.find("nothing: No such file or directory"), std::string::npos)
      << missing.err;
}

TEST_F(CliTree, ReadingWhileSimulatingOnThreadsKeepsTheOrderAndResults) {
  // Enough names in several folders that the simulation threads start while
  // the folders are still being read.
  const std::vector<std::string> parts = {"Report",       " ",      "\uFF32\uFF45",
                                          "\u2460",       "\u3000", "\U0001F44D\U0001F3FB",
                                          "\uFF76\uFF9E", "--",     ".JPG"};
  for (int folder = 0; folder < 3; ++folder) {
    const std::string dir = "F " + std::to_string(folder);
    Folder(dir);
    for (int i = 0; i < 1000; ++i) {
      std::string name = std::to_string(i) + "_";
      for (int k = 0; k < 3; ++k) name += parts[(i * 5 + k * 3 + folder) % parts.size()];
      File(dir + "/" + name);
    }
  }
  const Outcome one = RunCli({"-r", "--json", "-j", "1", root_});
  const Outcome three = RunCli({"-r", "--json", "-j", "3", root_});
  ASSERT_EQ(one.exitCode, 0) << one.err;
  const auto lines = Lines(one.out);
  ASSERT_EQ(lines.size(), 3000u + 3u + 1u + 1u);  // files, folders, the root, the summary
  EXPECT_TRUE(one.out == three.out);
  // Byte order within a folder, each folder right after its contents.
  const auto o = JsonLines(one.out);
  EXPECT_EQ(o[0]["name"], "0_Report\u2460\uFF76\uFF9E");
  EXPECT_EQ(o[1000]["name"], "F 0");
  EXPECT_EQ(o[1001]["path"], Path("F 1/0_ \u3000--"));
}

TEST_F(CliTree, InvalidUtf8NamesAreReportedAndNeverRenamed) {
  Folder("dir");
  File("dir/bad\xFF name.JPG", "bad");
  File("dir/Good.JPG", "good");
  const Outcome run = RunCli({"-r", "--apply", "--rules", kRow13, Path("dir")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(Path("dir/bad\\xFF name.JPG") + ": not valid UTF-8, left unchanged"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Content("dir/bad\xFF name.JPG"), "bad");
  EXPECT_EQ(Content("dir/Good.jpg"), "good");
}

// A stop signal that arrives while the final report is written, after every
// entry was renamed, waits until the report is out and is then reported.
TEST_F(CliTree, StopSignalDuringTheFinalReportKeepsItsNote) {
  // Long names make a report larger than a pipe holds: the program blocks
  // writing it until the test reads, with all renames done.
  constexpr int kFiles = 300;
  const std::string stem(200, 'a');
  for (int i = 0; i < kFiles; ++i) File(stem + std::to_string(i) + ".TXT");
  int out[2], err[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    execl(QUILLANE_CLI_PATH, QUILLANE_CLI_PATH, "-r", "--apply", "--rules", kRow13.c_str(),
          root_.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  const auto allRenamed = [&] {
    for (int i = 0; i < kFiles; ++i) {
      if (!Has(stem + std::to_string(i) + ".txt")) return false;
    }
    return true;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!allRenamed() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(allRenamed());
  kill(pid, SIGTERM);

  std::string report, errors;
  for (auto [fd, text] : {std::pair{out[0], &report}, std::pair{err[0], &errors}}) {
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text->append(buffer, n);
    close(fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(Lines(report).size(), static_cast<std::size_t>(kFiles)) << "the whole report";
  EXPECT_NE(errors.find("quillane-cli: interrupted"), std::string::npos) << errors;
}

}  // namespace
