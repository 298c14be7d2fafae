// quillane-cli's conflict marking, --undo and --history, on temporary trees
// with a journal folder of their own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../TempDir.h"
#include "engine/FileSystem.h"
#include "engine/RenameExecution.h"
#include "engine/UndoJournal.h"

namespace {

namespace fs = std::filesystem;

// Rows 13 (extensions to lower case) and 14 (spaces to underscores).
const std::string kRows13And14 = "00000000000001100000";

// Reads the whole file as raw bytes with std::ios::binary, so names and contents that are not text
// compare exactly.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const std::string& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

// Maps every path under `root`, relative to it, to its contents, or to "/" for a folder, so an
// empty file and a folder never look alike. std::map keeps the keys sorted, so two snapshots are
// equal only when every name, byte for byte, and every content agree.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    out[rel] = e.is_directory() ? "/" : ReadFile(e.path());
  }
  return out;
}

// exitCode stays -1 when the program did not exit normally, for example when a signal ended it.
struct Result {
  int exitCode = -1;
  std::string out, err;
};

// Starts the program with its journals in `state`; output goes to files.
pid_t Start(const std::vector<std::string>& args, const std::string& state,
            const std::string& outFile, const std::string& errFile) {
  const pid_t pid = fork();
  if (pid == 0) {
    // O_TRUNC empties the files on each start, so one run's output never mixes with the previous
    // run's output in the shared io_ folder.
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Standard input comes from /dev/null, so the program can never sit waiting for a keyboard.
    const int in = ::open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    // argv[0] is the program path itself; the test's arguments follow it, and the list ends with
    // nullptr as execv requires.
    std::vector<char*> argv{const_cast<char*>(QUILLANE_CLI_PATH)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(QUILLANE_CLI_PATH, argv.data());
    // 127 is the exit status when execv fails, which the caller sees as an ordinary non-zero exit.
    _exit(127);
  }
  return pid;
}

class CliUndo : public ::testing::Test {
 protected:
  // Waits for the child to end before reading its output files. The next Run truncates and reuses
  // those files, so the Result keeps its own copies.
  Result Run(const std::vector<std::string>& args) {
    const pid_t pid = Start(args, state_.path(), io_.path() + "/out", io_.path() + "/err");
    int status = 0;
    waitpid(pid, &status, 0);
    Result r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(io_.path() + "/out");
    r.err = ReadFile(io_.path() + "/err");
    return r;
  }

  // Parses each output line as a separate JSON value. A line that is not JSON throws and fails the
  // test.
  std::vector<nlohmann::json> JsonLines(const std::string& text) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }

  // The tree, the journals and the output are kept in separate folders, so Snapshot(tree_) never
  // sees a journal or an output file.
  TempDir tree_, state_, io_;
};

// Without --apply nothing is renamed; the run only reports each proposal with its predicted
// conflict.
TEST_F(CliUndo, DryRunMarksWhatRenamingWouldSkip) {
  const std::string d = tree_.path();
  Write(d + "/x.TXT", "");
  Write(d + "/x.txt", "");  // holds the proposal of x.TXT
  Write(d + "/y.TXT", "");
  Write(d + "/y.Txt", "");  // proposes y.txt too, after y.TXT
  Write(d + "/z.TXT", "");  // free
  std::string tall;
  // Worked numbers: 83 × 3 = 249 bytes plus ".txt" gives 253, which fits in 255. After NFKC, 83 ×
  // 6 = 498 plus 4 gives 502 bytes, so the proposal is too long.
  for (int i = 0; i < 83; ++i) tall += "\u337B";  // ㍻, three bytes; NFKC gives 平成, six
  Write(d + "/" + tall + ".txt", "");
  // Rows 13 and 16 (NFKC).
  const Result text = Run({"--rules", "00000000000001001000", "-r", d});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("/x.TXT \u2192 x.txt  (exists)\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("/y.TXT \u2192 y.txt\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("/y.Txt \u2192 y.txt  (duplicate)\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("/z.TXT \u2192 z.txt\n"), std::string::npos) << text.out;
  // In the words --apply uses; JSON keeps the id (below).
  EXPECT_NE(text.out.find(".txt  (name too long)\n"), std::string::npos) << text.out;
  EXPECT_EQ(text.out.find("too_long"), std::string::npos) << text.out;

  const Result json = Run({"--rules", "00000000000001001000", "-r", "--json", d});
  std::map<std::string, std::string> conflicts;
  nlohmann::json summary;
  for (const auto& line : JsonLines(json.out)) {
    if (line.contains("summary")) {
      summary = line["summary"];
    } else if (!line["proposal"].get<std::string>().empty()) {
      conflicts[line["name"]] = line.contains("conflict") ? line["conflict"] : "";
    }
  }
  EXPECT_EQ(conflicts["x.TXT"], "exists");
  EXPECT_EQ(conflicts["y.TXT"], "");
  EXPECT_EQ(conflicts["y.Txt"], "duplicate");
  EXPECT_EQ(conflicts["z.TXT"], "");
  EXPECT_EQ(conflicts[tall + ".txt"], "too_long");
  // Three conflicts: x.TXT (exists), y.Txt (duplicate) and the tall name (too_long); y.TXT and
  // z.TXT count for none.
  EXPECT_EQ(summary["conflicts"], 3);
}

TEST_F(CliUndo, ApplyThenUndoRestoresTheTreeAndUndoingTwiceDoesNothing) {
  const std::string d = tree_.path() + "/Top Folder";
  fs::create_directories(d + "/Sub Folder/Deeper Folder");
  Write(d + "/Sub Folder/Deeper Folder/deep file.TXT", "deep");
  Write(d + "/Sub Folder/mid file.TXT", "mid");
  Write(d + "/top file.TXT", "top");
  const auto before = Snapshot(tree_.path());

  // The argument folder itself is renamed along with everything below it.
  const Result apply = Run({"--rules", kRows13And14, "-r", "--apply", d});
  ASSERT_EQ(apply.exitCode, 0) << apply.err;
  ASSERT_TRUE(fs::exists(tree_.path() + "/Top_Folder/Sub_Folder/Deeper_Folder/deep_file.txt"));

  const Result history = Run({"--history", "--json"});
  ASSERT_EQ(history.exitCode, 0);
  const auto runs = JsonLines(history.out);
  ASSERT_EQ(runs.size(), 1u);
  // Six renames: the three folders "Top Folder", "Sub Folder" and "Deeper Folder" (space to
  // underscore), and the three files (space and extension).
  EXPECT_EQ(runs[0]["renamed"], 6);
  EXPECT_EQ(runs[0]["undone"], false);
  EXPECT_EQ(runs[0]["complete"], true);

  // A plain --undo takes back the most recent run that is not yet undone.
  const Result undo = Run({"--undo"});
  EXPECT_EQ(undo.exitCode, 0) << undo.err;
  EXPECT_EQ(Snapshot(tree_.path()), before);
  EXPECT_EQ(JsonLines(Run({"--history", "--json"}).out)[0]["undone"], true);

  // The same run again: nothing left, nothing touched.
  const Result twice = Run({"--undo", runs[0]["run"].get<std::string>(), "--json"});
  EXPECT_EQ(twice.exitCode, 0) << twice.err;
  const auto lines = JsonLines(twice.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["summary"]["restored"], 0);
  EXPECT_EQ(Snapshot(tree_.path()), before);
  // And no run is left for a plain --undo: said, and not a failure.
  const Result none = Run({"--undo"});
  EXPECT_EQ(none.exitCode, 0) << none.err;
  EXPECT_NE(none.err.find("no run left to undo"), std::string::npos) << none.err;
  // An id with no run behind it exits with 2, unlike the plain --undo above with nothing left,
  // which exits with 0.
  EXPECT_EQ(Run({"--undo", "19700101-000000-000000"}).exitCode, 2);
}

// Without a place for the journal the run renames nothing and says why;
// with --no-undo it renames, and says once that it cannot be undone.
TEST_F(CliUndo, ARunWithoutAJournalRefusesUnlessToldToGoOn) {
  const std::string d = tree_.path();
  Write(d + "/a.TXT", "");
  Write(d + "/b.TXT", "");
  // A regular file at the path of the journals' folder keeps that folder from being created.
  Write(state_.path() + "/quillane", "a file where the journals' folder should be");
  const Result refused = Run({"--rules", kRows13And14, "-r", "--apply", d});
  // Exit code 1, and both files still have their old names.
  EXPECT_EQ(refused.exitCode, 1) << refused.err;
  EXPECT_TRUE(std::filesystem::exists(d + "/a.TXT"));
  EXPECT_TRUE(std::filesystem::exists(d + "/b.TXT"));
  EXPECT_NE(refused.err.find(state_.path() + "/quillane: cannot create the undo journal folder"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("nothing was renamed"), std::string::npos) << refused.err;

  const Result apply = Run({"--rules", kRows13And14, "-r", "--apply", "--no-undo", d});
  EXPECT_EQ(apply.exitCode, 0) << apply.err;
  EXPECT_TRUE(std::filesystem::exists(d + "/a.txt"));
  EXPECT_TRUE(std::filesystem::exists(d + "/b.txt"));
  const std::string said = "this run cannot be undone";
  const std::size_t at = apply.err.find(said);
  ASSERT_NE(at, std::string::npos) << apply.err;
  // Two items were renamed, yet the warning must appear only once.
  EXPECT_EQ(apply.err.find(said, at + 1), std::string::npos) << apply.err;
  EXPECT_EQ(Run({"--no-undo", d}).exitCode, 2);  // only with --apply
}

// A run whose journal is held by a run still renaming is not undone.
TEST_F(CliUndo, AnUndoOfARunStillRunningRefuses) {
  const std::string d = tree_.path();
  Write(d + "/a.TXT", "a");
  std::string error;
  // The journal is opened in the same state_/quillane folder the CLI reads, so the CLI sees this
  // run.
  auto journal = UndoJournal::Writer::Begin(state_.path() + "/quillane", error);
  ASSERT_TRUE(journal) << error;
  TargetEntry entry;
  entry.path = d + "/a.TXT";
  entry.currentName = "a.TXT";
  entry.proposedName = "a.txt";
  entry.folder = FileSys::Real().Identify(d);
  std::vector<TargetEntry> entries{entry};
  // The rename is recorded in the journal, but the journal is neither finished nor released, so
  // the CLI still treats this run as running.
  RenameExecution::Run(entries, FileSys::Real(), {}, journal.get());
  const Result undo = Run({"--undo"});
  EXPECT_EQ(undo.exitCode, 1);
  EXPECT_NE(undo.err.find("is still running; nothing was undone"), std::string::npos) << undo.err;
  EXPECT_TRUE(fs::exists(d + "/a.txt"));
  // Only after Finish and the writer's release does the run count as ended, and the same --undo
  // then restores a.TXT.
  journal->Finish();
  journal.reset();
  EXPECT_EQ(Run({"--undo"}).exitCode, 0);
  EXPECT_TRUE(fs::exists(d + "/a.TXT"));
}

TEST_F(CliUndo, AnItemReplacedSinceIsLeftAlone) {
  const std::string d = tree_.path();
  Write(d + "/t.TXT", "renamed by the run");
  // A single path is given without -r, so only that file is renamed.
  ASSERT_EQ(Run({"--rules", kRows13And14, "--apply", d + "/t.TXT"}).exitCode, 0);
  Write(d + "/other", "another file");
  fs::rename(d + "/other", d + "/t.txt");  // mv -f other t.txt
  const Result undo = Run({"--undo"});
  // Exit code 1 marks an undo that left an item alone. The foreign file keeps its contents, and
  // t.TXT is not brought back.
  EXPECT_EQ(undo.exitCode, 1);
  EXPECT_NE(undo.err.find("/t.txt \u2192 t.TXT: replaced since, left alone\n"), std::string::npos)
      << undo.err;
  EXPECT_EQ(ReadFile(d + "/t.txt"), "another file");
  EXPECT_FALSE(fs::exists(d + "/t.TXT"));
}

TEST_F(CliUndo, AnOldNameTakenMeanwhileIsSkippedAndNotOverwritten) {
  const std::string d = tree_.path();
  Write(d + "/a file.TXT", "original a");
  Write(d + "/b file.TXT", "original b");
  ASSERT_EQ(
      Run({"--rules", kRows13And14, "--apply", d + "/a file.TXT", d + "/b file.TXT"}).exitCode, 0);
  // The newcomer takes the old name of "a file.TXT" after the run has renamed that file to
  // a_file.txt.
  Write(d + "/a file.TXT", "newcomer");
  const Result undo = Run({"--undo"});
  // b is still restored, but the skipped a makes the exit code 1. a_file.txt keeps "original a"
  // next to the newcomer, which is not overwritten.
  EXPECT_EQ(undo.exitCode, 1);
  EXPECT_NE(undo.err.find("skipped (old name taken)"), std::string::npos) << undo.err;
  const std::map<std::string, std::string> expected{
      {"a file.TXT", "newcomer"}, {"a_file.txt", "original a"}, {"b file.TXT", "original b"}};
  EXPECT_EQ(Snapshot(d), expected);
}

// Runs killed at random moments, several trials: --undo takes each back
// completely, whatever the moment.
TEST_F(CliUndo, ARunKilledAtAnyMomentIsTakenBackCompletely) {
  // 4 folders × 1500 files give 6000 files, plus the 4 subfolders and "Many Files" itself, all of
  // which the rules rename.
  const std::string d = tree_.path() + "/Many Files";
  for (int folder = 0; folder < 4; ++folder) {
    const std::string sub = d + "/Sub " + std::to_string(folder);
    fs::create_directories(sub);
    for (int i = 0; i < 1500; ++i) Write(sub + "/file " + std::to_string(i) + ".TXT", "");
  }
  const auto before = Snapshot(tree_.path());

  // How long a whole run takes here, to aim the kills inside it.
  const auto start = std::chrono::steady_clock::now();
  // This first, uninterrupted run gives the duration the kills are aimed inside. Its undo must
  // restore the tree before the trials start.
  ASSERT_EQ(Run({"--rules", kRows13And14, "-r", "--apply", d}).exitCode, 0);
  const auto full = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
  ASSERT_EQ(Run({"--undo"}).exitCode, 0);
  ASSERT_EQ(Snapshot(tree_.path()), before);

  // A fixed seed gives the same six delays on every execution, so a failure can be repeated.
  std::mt19937 random(12345);
  // Each delay is drawn uniformly from 0 to the measured run time in microseconds, so a kill can
  // land anywhere from before the first rename to after the last.
  std::uniform_int_distribution<long> moment(0, full);
  for (int trial = 0; trial < 6; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const long delay = moment(random);
    const pid_t pid = Start({"--rules", kRows13And14, "-r", "--apply", d}, state_.path(),
                            io_.path() + "/out", io_.path() + "/err");
    ::usleep(static_cast<useconds_t>(delay));
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const Result undo = Run({"--undo"});
    // Only exit code 2 is rejected here. Whatever the undo reports, the tree must match the
    // original snapshot, which also gives every trial the same starting tree.
    EXPECT_NE(undo.exitCode, 2) << undo.err;
    EXPECT_EQ(Snapshot(tree_.path()), before) << "killed after " << delay << " us of " << full;
  }
}

// A Shift_JIS zip as two extractors leave it: unzip keeps the raw CP932 bytes,
// Python's zipfile shows them as CP437. One run gives both trees the names the
// archive meant, "\" second bytes (表, ソ) included; --undo gives back the
// extracted bytes exactly.
TEST_F(CliUndo, ShiftJisZipExtractedTwoWaysGetsItsNamesAndUndoRestoresTheBytes) {
  // Skips when either tool is missing.
  if (std::system("command -v python3 >/dev/null && command -v unzip >/dev/null") != 0) {
    GTEST_SKIP() << "needs python3 and unzip (scripts/install-deps.sh)";
  }
  // The zip is written with ASCII stand-ins of the same length, then the raw
  // CP932 bytes are put in their place: zipfile itself writes only ASCII or
  // flagged UTF-8 names.
  const std::string script = io_.path() + "/make.py";
  // The script asserts that each name appears twice in the archive, once in its local header and
  // once in the central directory, so that both copies are replaced.
  Write(script, R"(import sys, zipfile
names = ["\u4f1a\u8b70\u8cc7\u6599.xlsx", "\u8868/", "\u8868/\u30bd\u30d5\u30c8\u8868.txt"]
raw = [n.encode("cp932") for n in names]
stand = [bytes(c if c == 0x2F else 0x61 + i for c in r) for i, r in enumerate(raw)]
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for s, n in zip(stand, names):
        z.writestr(zipfile.ZipInfo(s.decode()), b"" if n.endswith("/") else n.encode())
data = open(sys.argv[1], "rb").read()
for s, r in zip(stand, raw):
    assert data.count(s) == 2
    data = data.replace(s, r)
open(sys.argv[1], "wb").write(data)
zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])
)");
  const std::string zip = io_.path() + "/names.zip";
  const std::string raw = tree_.path() + "/unzip";
  const std::string shown = tree_.path() + "/zipfile";
  // The script extracts with Python's zipfile into `shown`; unzip extracts the same archive into
  // `raw`.
  ASSERT_EQ(std::system(("python3 " + script + " " + zip + " " + shown).c_str()), 0);
  fs::create_directory(raw);
  ASSERT_EQ(std::system(("cd " + raw + " && unzip -q " + zip).c_str()), 0);
  const auto extracted = Snapshot(tree_.path());
  ASSERT_EQ(extracted.size(), 8u);  // two folders, each with a file, a folder and a file in it

  // No --rules is given, so the run uses its default rule set on both trees at once.
  const Result run = Run({"-r", "--apply", tree_.path()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string meeting = "\xE4\xBC\x9A\xE8\xAD\xB0\xE8\xB3\x87\xE6\x96\x99.xlsx";  // 会議資料
  const std::string table = "\xE8\xA1\xA8";                                             // 表
  const std::string soft = "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88\xE8\xA1\xA8.txt";  // ソフト表
  const std::map<std::string, std::string> meant = {
      {meeting, meeting}, {table, "/"}, {table + "/" + soft, table + "/" + soft}};
  // Both extractions must end with the same UTF-8 names and unchanged contents.
  EXPECT_EQ(Snapshot(raw), meant) << run.out;
  EXPECT_EQ(Snapshot(shown), meant) << run.out;

  const Result undo = Run({"--undo"});
  EXPECT_EQ(undo.exitCode, 0) << undo.err;
  // The undo restores the whole tree, both extraction roots included, to exactly the bytes of the
  // extracted names.
  EXPECT_EQ(Snapshot(tree_.path()), extracted);
}

}  // namespace
