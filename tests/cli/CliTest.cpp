// Runs the real quillane-cli executable on names and temporary trees.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

// Runs the program with `args`, feeding `input` to its standard input. With
// `whileBlocked`, standard output is not read until the program has filled
// the pipe (it then waits in a write); `whileBlocked` runs at that moment.
Outcome RunCli(const std::vector<std::string>& args, const std::string& input = {},
               const std::function<void()>& whileBlocked = {}) {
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
  if (whileBlocked) {
    int queued = 0;
    for (int i = 0; i < 3000 && queued < 65536; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (ioctl(out[0], FIONREAD, &queued) != 0) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    whileBlocked();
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
    // Through handles: a tree may be deeper than any path can name.
    const int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) {
      RemoveContents(fd);
      close(fd);
    }
    rmdir(root_.c_str());
  }

  static void RemoveContents(int dirFd) {
    DIR* dir = fdopendir(dup(dirFd));
    if (dir == nullptr) return;
    std::vector<std::pair<std::string, bool>> names;
    while (const dirent* d = readdir(dir)) {
      const std::string name = d->d_name;
      if (name != "." && name != "..") names.emplace_back(name, d->d_type == DT_DIR);
    }
    closedir(dir);
    for (const auto& [name, isDir] : names) {
      if (isDir) {
        const int child = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (child >= 0) {
          RemoveContents(child);
          close(child);
        }
      }
      unlinkat(dirFd, name.c_str(), isDir ? AT_REMOVEDIR : 0);
    }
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
      {{"x", "--enable"}, "option '--enable' needs a list of rules"},
      {{"--apply", "-n", "x"}, "'--dry-run' and '--apply' exclude each other"},
      // Unknown options are named whole, never by half a character.
      {{"-\uFF21.txt"}, "unknown option '-\uFF21.txt'"},
      {{"x", "-r\u202E"}, "unknown option '-r\\u{202E}'"},
      {{"-rq", "x"}, "unknown option '-q' in '-rq'"},
      {{"--bogus=1", "x"}, "unknown option '--bogus=1'"},
      {{"--d", "x"}, "ambiguous option '--d' (--dry-run, --disable)"},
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
  EXPECT_EQ(lines[13].rfind("13  on   Convert_ExtensionsLowerCase ", 0), 0u) << lines[13];
  EXPECT_TRUE(lines[13].ends_with("  Convert - Extensions to Lower Case")) << lines[13];
  EXPECT_EQ(lines[16].rfind("16  off  Convert_NFKC ", 0), 0u) << lines[16];
  // The labels start in one column.
  const auto labelColumn = [](const std::string& line) { return line.find("  ", 11); };
  EXPECT_EQ(
      labelColumn(lines[0]) + lines[0].substr(labelColumn(lines[0])).find_first_not_of(' '),
      labelColumn(lines[16]) + lines[16].substr(labelColumn(lines[16])).find_first_not_of(' '));

  const Outcome json = RunCli({"--list-rules", "--json"});
  EXPECT_EQ(json.exitCode, 0);
  const auto rules = nlohmann::json::parse(json.out);
  ASSERT_TRUE(rules.is_array());
  ASSERT_EQ(rules.size(), 20u);
  EXPECT_EQ(rules[16], nlohmann::json({{"row", 16},
                                       {"id", "Convert_NFKC"},
                                       {"label", "Convert - Unicode Normalization (NFKC)"},
                                       {"default", false}}));
  EXPECT_EQ(rules[13]["default"], true);
  // Every id is accepted by --enable.
  for (const auto& rule : rules) {
    const Outcome enabled = RunCli({"--names", "--disable", "all", "--enable", rule["id"]}, "x\n");
    EXPECT_EQ(enabled.exitCode, 0) << rule["id"] << enabled.err;
  }
}

// --long adds each rule's description: under its line in text (the width
// conversions' in three lines), as "description" in JSON; the rest of the
// listing is the plain one.
TEST(CliArguments, RuleListWithDescriptions) {
  const Outcome plain = RunCli({"--list-rules"});
  const Outcome text = RunCli({"--list-rules", "--long"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  std::vector<std::string> ruleLines, descriptions;
  for (const std::string& line : Lines(text.out)) {
    (line.rfind("         ", 0) == 0 ? descriptions : ruleLines).push_back(line);
  }
  EXPECT_EQ(ruleLines, Lines(plain.out));
  EXPECT_EQ(descriptions.size(), 22u);  // twenty rules, one of them in three lines
  const auto lines = Lines(text.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "         Removes control characters.");
  const auto at = std::find_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.rfind("12  on ", 0) == 0; });
  ASSERT_LE(at + 4, lines.end());
  EXPECT_EQ(at[1], "         Letters and digits: full-width \u2192 ASCII");
  EXPECT_EQ(at[3], "         Kana: half-width \u2192 full-width");
  EXPECT_EQ(at[4].rfind("13  on ", 0), 0u);

  const Outcome json = RunCli({"--list-rules", "--long", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const auto rules = nlohmann::json::parse(json.out);
  const auto shortRules = nlohmann::json::parse(RunCli({"--list-rules", "--json"}).out);
  ASSERT_EQ(rules.size(), shortRules.size());
  for (std::size_t k = 0; k < rules.size(); ++k) {
    auto rule = rules[k];
    ASSERT_TRUE(rule.contains("description")) << k;
    EXPECT_FALSE(rule["description"].get<std::string>().empty()) << k;
    rule.erase("description");
    EXPECT_EQ(rule, shortRules[k]);
  }
  EXPECT_EQ(rules[19]["description"], "Replaces non-ASCII characters with underscores.");

  const Outcome alone = RunCli({"--long", "x"});
  EXPECT_EQ(alone.exitCode, 2);
  EXPECT_NE(alone.err.find("'--long' goes with '--list-rules' only"), std::string::npos)
      << alone.err;
}

TEST(CliArguments, LongOptionPrefixesAndDryRunMeanTheSame) {
  const std::string input = "Photo.JPG\n";
  const Outcome full = RunCli({"--names", "--json", "--rules", kRow13}, input);
  const Outcome prefixed = RunCli({"--nam", "--js", "--rul=" + kRow13, "-n"}, input);
  ASSERT_EQ(full.exitCode, 0) << full.err;
  ASSERT_EQ(prefixed.exitCode, 0) << prefixed.err;
  EXPECT_EQ(full.out, prefixed.out);
  EXPECT_NE(full.out.find("Photo.jpg"), std::string::npos);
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
                            "bad\x81.JPG" + '\0' + "ok.TXT";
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
  EXPECT_EQ(o[3]["name"], "bad\\x81.JPG");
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
  const std::string input = std::string("a\nb.JPG") + '\0' + "bad\x81.JPG" + '\0' + "t\tx\x7F.JPG" +
                            '\0' + "n\u0085l\u2029.JPG" + '\0';
  const Outcome nul = RunCli({"--names", "-0", "--rules", kRow13}, input);
  EXPECT_EQ(nul.exitCode, 0);
  EXPECT_EQ(nul.out,
            "a\\nb.JPG \u2192 a\\nb.jpg\n"
            "t\\tx\\x7F.JPG \u2192 t\\tx\\x7F.jpg\n"
            "n\\u{0085}l\\u{2029}.JPG \u2192 n\\u{0085}l\\u{2029}.jpg\n");
  // Not UTF-8, and no reading makes a name (nameБ, name│, nameЃ): reported, not renamed.
  EXPECT_NE(nul.err.find("bad\\x81.JPG: ambiguous: CP1251, KOI8-R or CP866"), std::string::npos)
      << nul.err;

  // Bidirectional controls would reorder the line on a terminal, invisible
  // format characters would hide what changes: every one is escaped, and
  // neighbours that need no escape (U+2070, U+0627) stay as they are.
  struct Case {
    std::string raw, shown;
  };
  const std::vector<Case> cases = {
      {"\u061C", "\\u{061C}"}, {"\u200E", "\\u{200E}"}, {"\u200F", "\\u{200F}"},
      {"\u202A", "\\u{202A}"}, {"\u202E", "\\u{202E}"}, {"\u2066", "\\u{2066}"},
      {"\u2069", "\\u{2069}"}, {"\u200D", "\\u{200D}"}, {"\u2060", "\\u{2060}"},
      {"\uFEFF", "\\u{FEFF}"}, {"\u2070", "\u2070"},    {"\u0627", "\u0627"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const Outcome run = RunCli({"--names", "--rules", kRow13}, "a" + c.raw + "b.JPG\n");
    EXPECT_EQ(run.out, "a" + c.shown + "b.JPG \u2192 a" + c.shown + "b.jpg\n");
  }
  // A name that only loses a zero-width space does not look unchanged.
  const Outcome zero = RunCli({"--names"}, "zero\u200Bwidth.txt\n");
  EXPECT_EQ(zero.out, "zero\\u{200B}width.txt \u2192 zerowidth.txt\n");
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
  EXPECT_EQ(
      o[2],
      nlohmann::json::parse(
          R"({"summary":{"names":2,"proposals":1,"invalid_utf8":0,"errors":0,"conflicts":0}})"));
  EXPECT_TRUE(Has("A.JPG")) << "a dry run renamed something";
  EXPECT_EQ(run.err, "");  // JSON readers get no hint

  // In text, a dry run that would change something ends with how to apply it.
  const Outcome text = RunCli({"--rules", kRow13, Path("A.JPG"), Path("b.txt")});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(text.err,
            "quillane-cli: dry run, nothing renamed; run again with --apply to rename 1 item\n");
  EXPECT_EQ(RunCli({"-n", "--rules", kRow13, Path("b.txt")}).err, "");
  const Outcome applied = RunCli({"--apply", "--rules", kRow13, Path("A.JPG")});
  EXPECT_EQ(applied.err, "");
  EXPECT_TRUE(Has("A.jpg"));
}

TEST_F(CliTree, ApplyNeverOverwritesAndReportsTheCollision) {
  File("Photo.JPG", "upper");
  File("Photo.jpg", "lower");
  File("Other.JPG", "other");
  // The dry run marks the collision, and its hint counts only what --apply
  // would rename; with nothing but a collision left, there is no hint.
  const Outcome dry = RunCli({"--rules", kRow13, Path("Other.JPG"), Path("Photo.JPG")});
  EXPECT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_NE(dry.out.find(Path("Photo.JPG") + " \u2192 Photo.jpg  (exists)\n"), std::string::npos)
      << dry.out;
  EXPECT_EQ(dry.err,
            "quillane-cli: dry run, nothing renamed; run again with --apply to rename 1 item\n");
  const Outcome blocked = RunCli({"--rules", kRow13, Path("Photo.JPG")});
  EXPECT_NE(blocked.out.find("(exists)"), std::string::npos) << blocked.out;
  EXPECT_EQ(blocked.err, "");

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

TEST_F(CliTree, FolderAndAFileInsideItGivenTogetherAreBothRenamedInEitherOrder) {
  for (const bool folderFirst : {true, false}) {
    SCOPED_TRACE(folderFirst ? "folder first" : "file first");
    Folder("My Dir");
    File("My Dir/My File.TXT", "inside");
    std::vector<std::string> args{"--apply", "--rules", kRows13And14};
    if (folderFirst) {
      args.insert(args.end(), {Path("My Dir"), Path("My Dir/My File.TXT")});
    } else {
      args.insert(args.end(), {Path("My Dir/My File.TXT"), Path("My Dir")});
    }
    const Outcome run = RunCli(args);

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Content("My_Dir/My_File.txt"), "inside");
    fs::remove_all(Path("My_Dir"));
  }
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
  // the folders are still being read; the middle folder is large enough that
  // the names left when it is sorted are simulated in the order of output.
  const std::vector<std::string> parts = {"Report",       " ",      "\uFF32\uFF45",
                                          "\u2460",       "\u3000", "\U0001F44D\U0001F3FB",
                                          "\uFF76\uFF9E", "--",     ".JPG"};
  const int sizes[] = {1000, 6000, 1000};
  for (int folder = 0; folder < 3; ++folder) {
    const std::string dir = "F " + std::to_string(folder);
    Folder(dir);
    for (int i = 0; i < sizes[folder]; ++i) {
      std::string name = std::to_string(i) + "_";
      for (int k = 0; k < 3; ++k) name += parts[(i * 5 + k * 3 + folder) % parts.size()];
      File(dir + "/" + name);
    }
  }
  const Outcome one = RunCli({"-r", "--json", "-j", "1", root_});
  const Outcome three = RunCli({"-r", "--json", "-j", "3", root_});
  ASSERT_EQ(one.exitCode, 0) << one.err;
  const auto lines = Lines(one.out);
  ASSERT_EQ(lines.size(), 8000u + 3u + 1u + 1u);  // files, folders, the root, the summary
  EXPECT_TRUE(one.out == three.out);
  // Byte order within a folder, each folder right after its contents.
  const auto o = JsonLines(one.out);
  EXPECT_EQ(o[0]["name"], "0_Report\u2460\uFF76\uFF9E");
  EXPECT_EQ(o[1000]["name"], "F 0");
  EXPECT_EQ(o[1001]["path"], Path("F 1/0_ \u3000--"));
  // Each entry carries its own name's result: the same names given on
  // standard input, simulated one by one, give the same proposals and hits.
  std::string input;
  for (std::size_t i = 0; i + 1 < o.size(); ++i) input += o[i]["name"].get<std::string>() + "\n";
  const auto alone = JsonLines(RunCli({"--names", "--json", "-j", "1"}, input).out);
  ASSERT_EQ(alone.size(), o.size());
  for (std::size_t i = 0; i + 1 < o.size(); ++i) {
    ASSERT_EQ(alone[i]["proposal"], o[i]["proposal"]) << o[i]["path"];
    ASSERT_EQ(alone[i]["hits"], o[i]["hits"]) << o[i]["path"];
  }
}

TEST_F(CliTree, InvalidUtf8NamesAreReportedAndNeverRenamed) {
  Folder("dir");
  File("dir/bad\x81 name.JPG", "bad");
  File("dir/Good.JPG", "good");
  const Outcome run = RunCli({"-r", "--apply", "--rules", kRow13, Path("dir")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(Path("dir/bad\\x81 name.JPG") +
                         ": ambiguous: CP1251, KOI8-R or CP866; choose with --from-encoding"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Content("dir/bad\x81 name.JPG"), "bad");
  EXPECT_EQ(Content("dir/Good.jpg"), "good");
}

// «Café.txt» stored decomposed; the composed form is a real rename on the
// byte-exact file systems the tests run on.
const std::string kDecomposed = "Cafe\xCC\x81.txt";
const std::string kComposed = "Caf\xC3\xA9.txt";
// «テスト.TXT» in CP932, and the same name in UTF-8 after the rules.
const std::string kCp932Name =
    "\x83"
    "e\x83X\x83g.TXT";
const std::string kTestTxt = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.txt";

TEST(CliNames, CompositionAloneIsMarkedAndCanBeIgnored) {
  const std::string input = kDecomposed + "\nPhoto.JPG\n";
  const Outcome run = RunCli({"--names"}, input);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, kDecomposed + " \u2192 " + kComposed + " [NFC]\nPhoto.JPG \u2192 Photo.jpg\n");

  const Outcome json = RunCli({"--names", "--json"}, input);
  const auto o = JsonLines(json.out);
  ASSERT_EQ(o.size(), 3u) << json.out;
  EXPECT_EQ(o[0]["proposal"], kComposed);
  EXPECT_EQ(o[0]["composed"], true);
  EXPECT_EQ(o[0]["hits"], nlohmann::json::array());
  EXPECT_FALSE(o[1].contains("composed"));

  const Outcome ignored = RunCli({"--names", "--ignore-composition"}, input);
  EXPECT_EQ(ignored.out, "Photo.JPG \u2192 Photo.jpg\n");
}

TEST(CliNames, LegacyEncodingsAreDecodedThenRenamed) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  const std::string shown =
      "\\x83"
      "e\\x83X\\x83g.TXT";
  const Case cases[] = {
      {{}, shown + " \u2192 " + kTestTxt + " [CP932]\n", ""},
      {{"--from-encoding", "auto"}, shown + " \u2192 " + kTestTxt + " [CP932]\n", ""},
      {{"--from-encoding=cp932"}, shown + " \u2192 " + kTestTxt + " [CP932]\n", ""},
      {{"--from-encoding", "euc-jp"}, "", shown + ": not valid UTF-8 and not decodable"},
      {{"--from-encoding", "none"}, "", shown + ": not valid UTF-8, left unchanged"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--names"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = RunCli(args, kCp932Name + "\n");
    SCOPED_TRACE(args.back());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, c.out);
    if (!c.err.empty()) {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
  }

  const Outcome json = RunCli({"--names", "--json"}, kCp932Name + "\n");
  const auto o = JsonLines(json.out);
  ASSERT_EQ(o.size(), 2u) << json.out;
  EXPECT_EQ(o[0]["name"], shown);
  EXPECT_EQ(o[0]["proposal"], kTestTxt);
  EXPECT_EQ(o[0]["decoded_from"], "CP932");
  EXPECT_EQ(o[0]["invalid_utf8"], true);
  EXPECT_EQ(o[0]["hits"], nlohmann::json::array({13}));

  const Outcome bad = RunCli({"--names", "--from-encoding", "latin9"}, "x\n");
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("--from-encoding"), std::string::npos) << bad.err;
}

// Cyrillic, mojibake and ambiguous names: their marks, JSON fields and the
// options that turn decoding and repair off.
TEST(CliNames, CyrillicMojibakeAndAmbiguousNames) {
  const std::string cp1251 = "\xEF\xF0\xE8\xE2\xE5\xF2.txt";  // привет.txt in CP1251
  const std::string privet = "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt";
  const std::string mojibake =
      "\xC3\xA2t\xC3\xA2@\xC3\xA2"
      "C\xC3\xA2\xC3\xAF.txt";  // âtâ@âCâï.txt
  const std::string file = "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB.txt";  // ファイル.txt
  // One letter alone: à in CP1252 and а in CP1251 are both words (Ю in
  // KOI8-R and р in CP866 far less likely).
  const std::string lone = "\xE0.txt";
  const std::string input = cp1251 + "\n" + mojibake + "\n" + lone + "\n";

  const Outcome text = RunCli({"--names", "--disable", "all"}, input);
  EXPECT_EQ(text.out, "\\xEF\\xF0\\xE8\\xE2\\xE5\\xF2.txt \u2192 " + privet + " [CP1251]\n" +
                          mojibake + " \u2192 " + file + " [repaired CP932\u2192CP437]\n");
  EXPECT_NE(text.err.find("\\xE0.txt: ambiguous: CP1252 or CP1251; choose with --from-encoding"),
            std::string::npos)
      << text.err;

  const auto o = JsonLines(RunCli({"--names", "--json", "--disable", "all"}, input).out);
  ASSERT_EQ(o.size(), 4u);
  EXPECT_EQ(o[0]["decoded_from"], "CP1251");
  EXPECT_EQ(o[1]["repaired_from"], "CP932 shown as CP437");
  EXPECT_EQ(o[1]["proposal"], file);
  EXPECT_EQ(o[2]["ambiguous"], nlohmann::json::array({"CP1252", "CP1251"}));
  EXPECT_EQ(o[2]["proposal"], "");

  // The user's choice settles an ambiguous name; repair can be turned off
  // alone, and "none" turns off decoding and repair.
  EXPECT_EQ(RunCli({"--names", "--disable", "all", "--from-encoding", "koi8-r"}, lone + "\n").out,
            "\\xE0.txt \u2192 \xD0\xAE.txt [KOI8-R]\n");
  EXPECT_EQ(RunCli({"--names", "--disable", "all", "--from-encoding", "cp866"}, lone + "\n").out,
            "\\xE0.txt \u2192 \xD1\x80.txt [CP866]\n");
  EXPECT_EQ(RunCli({"--names", "--disable", "all", "--no-repair"}, mojibake + "\n").out, "");
  const Outcome none =
      RunCli({"--names", "--disable", "all", "--from-encoding", "none"}, mojibake + "\n" + cp1251);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("not valid UTF-8, left unchanged"), std::string::npos) << none.err;
}

TEST_F(CliTree, ApplyRenamesDecodedAndDecomposedNamesFromTheirBytes) {
  Folder("dir");
  File("dir/" + kCp932Name, "sjis");
  File("dir/" + kDecomposed, "nfd");
  File("dir/Caf\xE9.doc", "latin");
  const Outcome run = RunCli({"-r", "--apply", Path("dir")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Content("dir/" + kTestTxt), "sjis");
  EXPECT_EQ(Content("dir/" + kComposed), "nfd");
  EXPECT_EQ(Content("dir/Caf\xC3\xA9.doc"), "latin");
  EXPECT_FALSE(Has("dir/" + kCp932Name));
  EXPECT_FALSE(Has("dir/" + kDecomposed));
  EXPECT_NE(run.out.find(" [CP1252]\n"), std::string::npos) << run.out;

  // Left alone when told so.
  File("dir/" + kDecomposed, "again");
  const Outcome ignored = RunCli({"--apply", "--ignore-composition", Path("dir/" + kDecomposed)});
  EXPECT_EQ(ignored.exitCode, 0) << ignored.err;
  EXPECT_EQ(ignored.out, "");
  EXPECT_EQ(Content("dir/" + kDecomposed), "again");
}

}  // namespace

namespace {

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(QUILLANE_TEST_SOURCE_DIR) + "/../" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The shell completions list every long option that --help shows, so a new
// option cannot be forgotten in one of them.
TEST(CliCompletion, EveryShellCompletesEveryOption) {
  const std::string help = RunCli({"--help"}).out;
  // The option lines: "  -r, --recursive ..." or "      --apply ...".
  std::vector<std::string> options;
  for (const std::string& line : Lines(help)) {
    const std::size_t text = line.find_first_not_of(' ');
    if (text == 0 || text == std::string::npos) continue;
    std::size_t at = text;
    if (line.compare(at, 1, "-") == 0 && line.compare(at + 2, 2, ", ") == 0) at += 4;
    if (line.compare(at, 2, "--") != 0 || at + 2 >= line.size() || line[at + 2] < 'a' ||
        line[at + 2] > 'z') {
      continue;
    }
    const std::size_t end = line.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2);
    options.push_back(line.substr(at + 2, end == std::string::npos ? end : end - at - 2));
  }
  ASSERT_GE(options.size(), 10u) << help;
  const std::string bash = ReadSource("resources/completions/quillane-cli.bash");
  const std::string zsh = ReadSource("resources/completions/_quillane-cli");
  const std::string fish = ReadSource("resources/completions/quillane-cli.fish");
  ASSERT_FALSE(bash.empty() || zsh.empty() || fish.empty());
  for (const std::string& name : options) {
    SCOPED_TRACE(name);
    // "--name" as a whole word: not followed by a letter or "-".
    const auto hasWord = [&name](const std::string& text) {
      const std::string word = "--" + name;
      for (std::size_t at = text.find(word); at != std::string::npos;
           at = text.find(word, at + 1)) {
        const char next = at + word.size() < text.size() ? text[at + word.size()] : ' ';
        if (!(next >= 'a' && next <= 'z') && next != '-') return true;
      }
      return false;
    };
    EXPECT_TRUE(hasWord(bash));
    EXPECT_TRUE(hasWord(zsh));
    EXPECT_NE(fish.find("-l " + name + " "), std::string::npos);
  }
}

TEST_F(CliTree, OverlappingArgumentsFollowARenamedFolder) {
  Folder("A Dir");
  File("A Dir/B File.TXT", "b");
  const Outcome run =
      RunCli({"--apply", "--rules", kRows13And14, Path("A Dir"), Path("A Dir/B File.TXT")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            Path("A Dir") + " \u2192 A_Dir\n" + Path("A_Dir/B File.TXT") + " \u2192 B_File.txt\n");
  EXPECT_EQ(Content("A_Dir/B_File.txt"), "b");
}

std::string Num(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%03d", n);
  return text;
}

TEST_F(CliTree, TreeDeeperThanPathMaxIsRenamedToTheBottom) {
  // 100 levels of 48-byte Japanese folder names, a file at every level: the
  // deeper paths pass PATH_MAX and can only be reached through handles.
  constexpr int kLevels = 100;
  const std::string word =
      "\u5199\u771f\u30d5\u30a9\u30eb\u30c0\u8cc7\u6599\u4f1a\u8b70\u3072\u3089\u304c\u306a";
  auto folderName = [&](int level, bool renamed) {
    return word + (renamed ? "_" : "\u3000") + Num(level);
  };
  auto fileName = [](int level, bool renamed) {
    return "\u30d5\u30a1\u30a4\u30eb" + std::string(renamed ? "_" : " ") + Num(level) +
           (renamed ? ".txt" : ".TXT");
  };
  ASSERT_GT(kLevels * (folderName(0, false).size() + 1), static_cast<std::size_t>(PATH_MAX));
  int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < kLevels; ++level) {
    const int file = openat(fd, fileName(level, false).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, Num(level).data(), 3), 3);
    close(file);
    ASSERT_EQ(mkdirat(fd, folderName(level, false).c_str(), 0755), 0);
    const int child = openat(fd, folderName(level, false).c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = child;
    ASSERT_GE(fd, 0);
  }
  close(fd);

  const Outcome run = RunCli({"-r", "--apply", "--rules", kRows13And14, root_});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err.substr(0, 300), "");
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u * kLevels);
  // Each folder's file comes before its subfolder ("\u30d5" < "\u5199"),
  // then the folders from the deepest up; paths are printed in full.
  std::string prefix = root_ + "/";
  for (int level = 0; level < kLevels; ++level) {
    EXPECT_EQ(lines[level], prefix + fileName(level, false) + " \u2192 " + fileName(level, true));
    if (level + 1 < kLevels) prefix += folderName(level, false) + "/";
  }
  EXPECT_GT(prefix.size(), static_cast<std::size_t>(PATH_MAX));
  EXPECT_EQ(lines[kLevels],
            prefix + folderName(kLevels - 1, false) + " \u2192 " + folderName(kLevels - 1, true));
  EXPECT_EQ(lines.back(), root_ + "/" + folderName(0, false) + " \u2192 " + folderName(0, true));

  // Down to the bottom: every name renamed, every file still itself.
  fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 0; level < kLevels && fd >= 0; ++level) {
    SCOPED_TRACE(level);
    char content[4] = {};
    const int file = openat(fd, fileName(level, true).c_str(), O_RDONLY);
    EXPECT_GE(file, 0);
    if (file >= 0) {
      EXPECT_EQ(read(file, content, 3), 3);
      close(file);
    }
    EXPECT_EQ(std::string(content), Num(level));
    const int child = openat(fd, folderName(level, true).c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_GE(child, 0);
    close(fd);
    fd = child;
  }
  if (fd >= 0) close(fd);
  const Outcome again = RunCli({"-r", "--rules", kRows13And14, root_});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(again.out, "");
}

TEST_F(CliTree, FolderSwappedForALinkAfterItWasReadRedirectsNoRename) {
  // tree/Z is read; while the program waits on a full output pipe, before
  // it renames Z's entries, Z is moved away and a link to "outside" put in
  // its place. The renames stay in the folder that was read.
  const std::string pad(200, 'x');
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE(trial);
    const std::string t = "t" + std::to_string(trial) + "/";
    Folder(t + "tree/Z");
    Folder(t + "outside");
    for (int i = 0; i < 50; ++i) {
      File(t + "tree/Z/f " + Num(i) + ".TXT", "z" + Num(i));
      File(t + "outside/o " + Num(i) + ".TXT", "o" + Num(i));
    }
    // More output before Z's entries than the output buffer and the pipe hold.
    for (int i = 0; i < 3000; ++i) File(t + "tree/A " + pad + " " + std::to_string(i) + ".TXT");

    bool swapped = false;
    const Outcome run =
        RunCli({"-r", "--apply", "--rules", kRows13And14, Path(t + "tree")}, {}, [&] {
          swapped = rename(Path(t + "tree/Z").c_str(), Path(t + "Z moved").c_str()) == 0 &&
                    symlink(Path(t + "outside").c_str(), Path(t + "tree/Z").c_str()) == 0;
        });
    ASSERT_TRUE(swapped);
    EXPECT_EQ(Lines(run.out).size(), 3050u) << run.err.substr(0, 300);
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(Content(t + "outside/o " + Num(i) + ".TXT"), "o" + Num(i)) << i;
      EXPECT_EQ(Content(t + "Z moved/f_" + Num(i) + ".txt"), "z" + Num(i)) << i;
    }
  }
}

// Entries in the order of work, computed here independently: a folder's
// names in byte order, each subfolder's contents right before it.
void ExpectedOrder(const std::string& dir, std::vector<std::string>& out) {
  std::vector<std::pair<std::string, bool>> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    names.emplace_back(e.path().filename().string(), e.is_directory() && !e.is_symlink());
  }
  std::sort(names.begin(), names.end());
  for (const auto& [name, isDir] : names) {
    if (isDir) ExpectedOrder(dir + "/" + name, out);
    out.push_back(dir + "/" + name);
  }
}

TEST_F(CliTree, StreamingKeepsTheOrderOfTheWholeTree) {
  // More folders than the walk may run ahead of the output; names that
  // agree in their first sixteen bytes, letter case, non-ASCII.
  const std::vector<std::string> stems = {"a",
                                          "B",
                                          "b",
                                          "\u00e9t\u00e9",
                                          "Z",
                                          "\u3042",
                                          "x y",
                                          "prefix-of-sixteen",
                                          "prefix-of-sixteen-b",
                                          "prefix-of-sixteen-"};
  for (int d = 0; d < 400; ++d) {
    const std::string dir = stems[d % stems.size()] + " " + std::to_string(d);
    Folder(dir);
    for (std::size_t k = 0; k < stems.size(); k += 1 + d % 3) File(dir + "/" + stems[k] + ".TXT");
    if (d % 3 == 0) {
      Folder(dir + "/" + stems[d % 7] + "/" + stems[d % 5]);
      File(dir + "/" + stems[d % 7] + "/" + stems[d % 5] + "/in.TXT");
    }
  }
  std::vector<std::string> expected;
  ExpectedOrder(root_, expected);
  expected.push_back(root_);  // the PATH itself comes last
  ASSERT_GT(expected.size(), 2000u);
  for (const std::string jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const Outcome run = RunCli({"-r", "--json", "-j", jobs, root_});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> paths;
    for (const auto& o : JsonLines(run.out)) {
      if (o.contains("path")) paths.push_back(o["path"]);
    }
    EXPECT_TRUE(paths == expected) << paths.size() << " paths, " << expected.size() << " expected";
  }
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

// A short name that alone reads about as well in CP932 as in CP866 («辞.txt»)
// is read as the other names of its folder read. Alone in its folder, or
// given with --names, it stays ambiguous.
TEST_F(CliTree, AnAmbiguousNameIsReadAsItsFolderReads) {
  const std::string shortName = "\x8E\xAB.txt";
  Folder("sjis");
  File("sjis/\x8E\x91\x97\xBF.txt", "1");  // 資料.txt
  File("sjis/\x93\x8C\x8B\x9E.jpg", "2");  // 東京.jpg
  File(
      "sjis/\x89\xEF\x8B"
      "c.doc",
      "3");  // 会議.doc
  File("sjis/" + shortName, "old");
  Folder("alone");
  File("alone/" + shortName, "alone");
  const Outcome run = RunCli({"-r", "--apply", Path("sjis"), Path("alone")});
  EXPECT_EQ(run.exitCode, 1) << "the lone name is still reported";
  EXPECT_EQ(Content("sjis/\xE8\xBE\x9E.txt"), "old");
  EXPECT_FALSE(Has("sjis/" + shortName));
  EXPECT_EQ(Content("sjis/\xE6\x9D\xB1\xE4\xBA\xAC.jpg"), "2");
  EXPECT_NE(run.out.find("\xE8\xBE\x9E.txt [CP932]\n"), std::string::npos) << run.out;
  EXPECT_EQ(Content("alone/" + shortName), "alone");
  EXPECT_NE(run.err.find(Path("alone/\\x8E\\xAB.txt") + ": ambiguous: CP932, CP1252 or CP866"),
            std::string::npos)
      << run.err;

  // --names: each line alone.
  const Outcome names =
      RunCli({"--names"}, "\x8E\x91\x97\xBF.txt\n\x93\x8C\x8B\x9E.jpg\n" + shortName + "\n");
  EXPECT_NE(names.err.find("\\x8E\\xAB.txt: ambiguous: CP932, CP1252 or CP866"), std::string::npos)
      << names.err;
}
