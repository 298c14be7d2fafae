// Preference files that someone else made hostile or unusual: the app still
// starts and quits, nothing hangs, and nothing outside the preference folder
// changes except the target of a link that the user put there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "prefs/Preferences.h"

namespace fs = std::filesystem;
using Json = PreferenceFile::Value;

namespace {

class HostilePrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quillane-hostile-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(Folder());
    fs::create_directories(Outside());
    Preferences::SetAppDataFolderProvider([this] { return (root_ / "data").string(); });
    Preferences::SetExecutableName("quillane");
    Preferences::SetKeyStateProvider({});
    Preferences::Prefs.reset();
    Preferences::pPrefsVer = 1;
    Preferences::pWindowLTWH.clear();
    Preferences::pChecks.clear();
    Preferences::pIsShowDescription = false;
  }

  void TearDown() override {
    Preferences::SetAppDataFolderProvider({});
    Preferences::Prefs.reset();
    std::error_code ignored;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }

  fs::path Folder() const { return root_ / "data" / "quillane"; }
  fs::path File() const { return Folder() / "quillane.pref"; }
  fs::path Outside() const { return root_ / "dotfiles"; }

  static void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder()))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Start and quit of the app, as far as the settings go.
  static void StartAndQuit() {
    ASSERT_NO_THROW(Preferences::Raed());
    Preferences::pIsShowDescription = false;
    Preferences::Save();
  }

  fs::path root_;
};

std::string Nested(std::size_t depth) {
  return "{\"PrefsVer\":1,\"Deep\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

TEST_F(HostilePrefsTest, NestingBeyondTheLimitCountsAsUnreadableAndIsRewritten) {
  Write(File(), Nested(100000));
  PreferenceFile prefs("quillane");
  EXPECT_FALSE(prefs.Load());
  EXPECT_FALSE(prefs.Has("PrefsVer"));

  StartAndQuit();
  EXPECT_EQ(Preferences::pWindowLTWH, (std::vector<std::int64_t>{10, 50, 600, 400}));
  const Json written = Json::parse(Read(File()));
  EXPECT_FALSE(written.contains("Deep"));
  EXPECT_EQ(written["IsShowDescription"], false);
}

TEST_F(HostilePrefsTest, NestingUpToTheLimitAndBracketsInStringsStillLoad) {
  const std::string inString = "{\"Note\":\"" + std::string(1000, '[') + "\\\"{\"}";
  for (const std::string& text : {Nested(PreferenceFile::kMaxDepth - 1), inString}) {
    Write(File(), text);
    PreferenceFile prefs("quillane");
    EXPECT_TRUE(prefs.Load()) << text.substr(0, 40);
    EXPECT_TRUE(prefs.Save());
    EXPECT_EQ(Json::parse(Read(File())), Json::parse(text));
  }
  Write(File(), Nested(PreferenceFile::kMaxDepth));  // the outer object is one more level
  PreferenceFile prefs("quillane");
  EXPECT_FALSE(prefs.Load());
}

// An object keeps its members in order and finds each new one by a linear
// search: 100,000 members within the size cap kept the loader busy for
// minutes under AddressSanitizer.
TEST_F(HostilePrefsTest, TooManyMembersCountAsUnreadable) {
  const auto object = [](std::size_t members) {
    std::string text = "{\"PrefsVer\":1";
    for (std::size_t k = 1; k < members; ++k) text += ",\"" + std::to_string(k) + "\":0";
    return text + "}";
  };
  PreferenceFile prefs("quillane");
  EXPECT_FALSE(prefs.LoadText(object(100000)));
  EXPECT_FALSE(prefs.Has("PrefsVer"));
  EXPECT_TRUE(prefs.LoadText(object(PreferenceFile::kMaxElements / 2)));
  EXPECT_TRUE(prefs.LoadText("{\"Note\":\"" + std::string(20000, ',') + "\"}"));
}

TEST_F(HostilePrefsTest, AFileLargerThanTheCapIsNotRead) {
  std::string text =
      "{\"PrefsVer\":7,\"Pad\":\"" + std::string(PreferenceFile::kMaxFileSize, 'x') + "\"}";
  Write(File(), text);
  PreferenceFile big("quillane");
  EXPECT_FALSE(big.Load());
  EXPECT_FALSE(big.Has("PrefsVer"));

  text =
      "{\"PrefsVer\":7,\"Pad\":\"" + std::string(PreferenceFile::kMaxFileSize - 100, 'x') + "\"}";
  Write(File(), text);
  PreferenceFile fits("quillane");
  EXPECT_TRUE(fits.Load());
}

TEST_F(HostilePrefsTest, AFifoIsNotReadAndDoesNotBlockTheStartOrTheQuit) {
  ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
  PreferenceFile prefs("quillane");
  EXPECT_FALSE(prefs.Load());  // would block forever if opened for a plain read
  EXPECT_FALSE(prefs.Save());  // nor is it written to, which would block as well
  StartAndQuit();
  EXPECT_EQ(Preferences::pWindowLTWH, (std::vector<std::int64_t>{10, 50, 600, 400}));
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(File())));
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"quillane.pref"});
}

TEST_F(HostilePrefsTest, ALinkToADeviceIsNotRead) {
  if (!fs::exists("/dev/zero")) GTEST_SKIP() << "this system has no /dev/zero";
  fs::create_symlink("/dev/zero", File());
  PreferenceFile prefs("quillane");
  EXPECT_FALSE(prefs.Load());  // would read until memory runs out
  EXPECT_TRUE(fs::is_symlink(File()));
  // Saving is tried on a link to a FIFO below, not on the real device.
}

TEST_F(HostilePrefsTest, ALinkToAFifoOutsideIsLeftAloneOnQuit) {
  const fs::path fifo = Outside() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(fifo, File());
  StartAndQuit();
  EXPECT_TRUE(fs::is_symlink(File()));
  EXPECT_EQ(fs::read_symlink(File()), fifo);
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  EXPECT_EQ(std::distance(fs::directory_iterator(Outside()), fs::directory_iterator()), 1);
}

TEST_F(HostilePrefsTest, AFolderInPlaceOfTheFileIsLeftAlone) {
  fs::create_directory(File());
  Write(File() / "inside", "kept");
  StartAndQuit();
  EXPECT_TRUE(fs::is_directory(File()));
  EXPECT_EQ(Read(File() / "inside"), "kept");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"quillane.pref"});
}

// A link kept by a dotfile manager: read through, written through to its
// final target (atomically beside it), the links themselves stay.
TEST_F(HostilePrefsTest, ALinkedFileIsReadAndWrittenThroughTheLink) {
  struct Row {
    const char* what;
    bool relative;
    bool chained;
  };
  const Row rows[] = {{"absolute link", false, false},
                      {"relative link", true, false},
                      {"link to a link", false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove(File());
    for (const auto& entry : fs::directory_iterator(Outside())) fs::remove(entry.path());
    const fs::path real = Outside() / "quillane.pref";
    Write(real, R"({"PrefsVer":1,"IsShowDescription":true,"Theirs":"kept"})");
    ::chmod(real.c_str(), 0640);
    fs::path pointsTo = row.relative ? fs::path("../../dotfiles/quillane.pref") : real;
    if (row.chained) {
      fs::create_symlink(real, Outside() / "middle");
      pointsTo = Outside() / "middle";
    }
    fs::create_symlink(pointsTo, File());

    Preferences::Raed();
    EXPECT_TRUE(Preferences::pIsShowDescription);
    Preferences::pIsShowDescription = false;
    Preferences::Save();

    EXPECT_TRUE(fs::is_symlink(File()));
    EXPECT_EQ(fs::read_symlink(File()), pointsTo);
    if (row.chained) {
      EXPECT_TRUE(fs::is_symlink(Outside() / "middle"));
    }
    const Json written = Json::parse(Read(real));
    EXPECT_EQ(written["IsShowDescription"], false);
    EXPECT_EQ(written["Theirs"], "kept");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::mask, fs::perms(0640));
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"quillane.pref"});
    EXPECT_EQ(std::distance(fs::directory_iterator(Outside()), fs::directory_iterator()),
              row.chained ? 2 : 1)
        << "no temporary file is left beside the target";
  }
}

// The permission bits decide, for root as well, so this holds whoever runs it.
TEST_F(HostilePrefsTest, AFileWeMayNotWriteIsLeftAlone) {
  for (const mode_t mode : {mode_t(0444), mode_t(0000), mode_t(0400)}) {
    SCOPED_TRACE(mode);
    fs::remove(File());
    const std::string text = "{\"PrefsVer\": 1, \"IsShowDescription\": true}\n";
    Write(File(), text);
    ASSERT_EQ(::chmod(File().c_str(), mode), 0);

    PreferenceFile prefs("quillane");
    try {
      prefs.Load();  // unreadable for anyone but root: it throws, and the app starts from defaults
    } catch (const std::system_error&) {
    }
    prefs.Set("IsShowDescription", false);
    EXPECT_FALSE(prefs.Save());

    struct stat st {};
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    ::chmod(File().c_str(), 0600);
    EXPECT_EQ(Read(File()), text);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"quillane.pref"});
  }
}

// A file that cannot be read as preferences may be somebody else's (a link to
// the user's notes, a data file): it stays byte for byte, and the caller is
// told so. A JSON object is ours even without our keys, and is written.
TEST_F(HostilePrefsTest, OnlyAFileReadableAsPreferencesIsWrittenOnQuit) {
  const fs::path notes = Outside() / "notes.txt";
  struct Row {
    const char* what;
    std::string text;  // what the file (or the linked file) holds
    bool linked;       // quillane.pref is a link to notes.txt outside
    bool leftAlone;
  };
  const std::string big = "{\"Pad\":\"" + std::string(PreferenceFile::kMaxFileSize, 'x') + "\"}";
  const Row rows[] = {
      {"a link to the user's notes", "groceries: milk, eggs\n", true, true},
      {"plain text in place", "window=10,50,600,400\n", false, true},
      {"a JSON array", "[10, 50, 600, 400]\n", false, true},
      {"a JSON string", "\"PrefsVer\"\n", false, true},
      {"an object cut short", "{\"PrefsVer\": 1, \"Checks\": [1, 0", false, true},
      {"invalid UTF-8 notes behind a link", "\xFF\xFE{\n", true, true},
      {"larger than the cap", big, false, true},
      {"an object without our keys, behind a link", "{\"Theirs\": \"kept\"}", true, false},
      {"an object nested beyond the limit", Nested(PreferenceFile::kMaxDepth + 5), false, false},
      {"whitespace only", " \n", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove(File());
    fs::remove(notes);
    const fs::path holder = row.linked ? notes : File();
    Write(holder, row.text);
    if (row.linked) fs::create_symlink(notes, File());

    StartAndQuit();
    EXPECT_EQ(Preferences::FileLeftAlone(), row.leftAlone ? File().string() : std::string());
    EXPECT_EQ(fs::is_symlink(File()), row.linked);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"quillane.pref"});
    if (row.leftAlone) {
      EXPECT_EQ(Read(holder), row.text) << "left as it was";
      EXPECT_EQ(Preferences::pWindowLTWH, (std::vector<std::int64_t>{10, 50, 600, 400}));
      EXPECT_FALSE(Preferences::Prefs->Save()) << "nor written by a later save";
      EXPECT_EQ(Read(holder), row.text);
    } else {
      const Json written = Json::parse(Read(holder));
      EXPECT_EQ(written["IsShowDescription"], false);
      if (row.linked) {
        EXPECT_EQ(written["Theirs"], "kept");
      }
    }
  }
}

TEST_F(HostilePrefsTest, NotAFileIsReportedAsLeftAlone) {
  ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
  StartAndQuit();
  EXPECT_EQ(Preferences::Prefs->LeftAlone(), PreferenceFile::Unusable::NotAFile);
  EXPECT_EQ(Preferences::FileLeftAlone(), File().string());
  fs::remove(File());
  fs::create_directory(File());
  StartAndQuit();
  EXPECT_EQ(Preferences::Prefs->LeftAlone(), PreferenceFile::Unusable::NotAFile);
  fs::remove(File());
  StartAndQuit();  // no file at all: made afresh, nothing to report
  EXPECT_EQ(Preferences::FileLeftAlone(), "");
  EXPECT_TRUE(fs::is_regular_file(File()));
}

TEST_F(HostilePrefsTest, AWritableFileKeepsItsModeWhenReplaced) {
  Write(File(), "{}");
  ASSERT_EQ(::chmod(File().c_str(), 0640), 0);
  PreferenceFile prefs("quillane");
  ASSERT_TRUE(prefs.Load());
  prefs.Set("PrefsVer", 1);
  EXPECT_TRUE(prefs.Save());
  EXPECT_EQ(fs::status(File()).permissions() & fs::perms::mask, fs::perms(0640));
  EXPECT_EQ(Json::parse(Read(File()))["PrefsVer"], 1);
}

}  // namespace
