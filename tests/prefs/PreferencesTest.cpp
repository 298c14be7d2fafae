/*
 * Tests for two layers: the PreferenceFile store, which loads, saves and removes one JSON object
 * file in a per-app folder, and the Preferences module, which fills and writes its global values
 * through that store on start (Raed) and quit (Save). Each test gets a fresh temporary data folder
 * through the folder provider seam. Module globals and seams are reset before and after every test
 * because they are static state shared by all tests. Failures and key presses are simulated by
 * swapping in a write function, a key state provider, a legacy folder provider and environment
 * variables.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "prefs/Preferences.h"

namespace fs = std::filesystem;
using Json = PreferenceFile::Value;

namespace {

// A private data folder for each test, with module state and seams reset.
class PrefsTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX of the pattern in place, so it needs the string's own writable
  // buffer; if it fails, ASSERT_NE ends SetUp before any path is used.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quillane-prefs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    data_ = root_ / "data";
    fs::create_directory(data_);
    // The lambda reads data_ on every call rather than copying it, so a test that reassigns data_
    // before building a store redirects where that store looks.
    Preferences::SetAppDataFolderProvider([this] { return data_.string(); });
    Preferences::SetExecutableName("quillane");
    Preferences::SetKeyStateProvider({});
    // The store and the globals start out null or empty, with pPrefsVer at 1, so tests that expect
    // defaults see only what Raed itself applied.
    Preferences::Prefs.reset();
    Preferences::pPrefsVer = 1;
    Preferences::pWindowLTWH.clear();
    Preferences::pChecks.clear();
    Preferences::pIsShowDescription = false;
  }

  void TearDown() override {
    // The default write function and the providers are restored before the folder goes, so a
    // replaced writer or a key lambda that captures test locals cannot reach the next test.
    PreferenceFile::SetWriteFunction({});
    Preferences::SetAppDataFolderProvider({});
    Preferences::SetKeyStateProvider({});
    Preferences::Prefs.reset();
    fs::remove_all(root_);
  }

  fs::path Folder() const { return data_ / "quillane"; }
  fs::path File() const { return Folder() / "quillane.pref"; }

  // The folder is created first so a file can be planted before any Load has made it.
  void WriteFile(const std::string& text) const {
    fs::create_directories(Folder());
    std::ofstream(File(), std::ios::binary) << text;
  }

  // If the file is missing, nothing is inserted and the result is an empty string.
  std::string ReadFile() const {
    std::ifstream in(File(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  Json ReadJson() const { return Json::parse(ReadFile()); }

  fs::path root_;
  fs::path data_;
};

// --- The store -------------------------------------------------------------

TEST_F(PrefsTest, MissingFolderIsCreatedAndSaveWritesTheFileIntoIt) {
  // Load on a missing folder fails but creates the folder and no file; Save then writes indented
  // text, hence the newline check.
  PreferenceFile prefs("quillane");
  EXPECT_FALSE(fs::exists(Folder()));
  EXPECT_FALSE(prefs.Load());
  EXPECT_TRUE(fs::is_directory(Folder()));
  EXPECT_FALSE(fs::exists(File()));

  prefs.Set("Checks", std::vector<std::int64_t>{1, 0, 1});
  EXPECT_TRUE(prefs.Save());
  const std::string text = ReadFile();
  EXPECT_NE(text.find('\n'), std::string::npos) << "written indented: " << text;
  EXPECT_EQ(ReadJson(), Json::parse(R"({"Checks":[1,0,1]})"));
}

TEST_F(PrefsTest, MissingDataFolderIsCreatedToo) {
  // Two missing levels above the app folder; Load creates them all because the provider reads the
  // new data_.
  data_ = root_ / "fresh" / "share";
  PreferenceFile prefs("quillane");
  EXPECT_FALSE(prefs.Load());
  EXPECT_TRUE(fs::is_directory(Folder()));
  EXPECT_TRUE(prefs.Save());
}

// A whitespace-only file counts as a successful load of an empty object, and it replaces values
// set before Load.
TEST_F(PrefsTest, WhitespaceOnlyFileLoadsAsEmptyObject) {
  WriteFile(" \n\t \r\n");
  PreferenceFile prefs("quillane");
  prefs.Set("Earlier", 1);
  EXPECT_TRUE(prefs.Load());
  EXPECT_FALSE(prefs.Has("Earlier"));
  EXPECT_EQ(prefs.Object(), Json::object());
}

// A text that is not a JSON object cannot be read as preferences: it may be
// the user's own file behind a link, so it stays as it is.
TEST_F(PrefsTest, UnparsableFileFailsKeepsTheStoreAndIsLeftAsItIs) {
  // Each text fails to load, keeps the value set earlier, is reported as NotPreferences, and Save
  // refuses to touch it, so the bytes stay.
  const char* texts[] = {
      "{\"PrefsVer\": 1,",   // cut short
      "{\"a\":1} trailing",  // garbage after the object
      "[10,50,600,400]",     // valid JSON, but not an object
      "42",                  //
      "{\"a\":\"\xff\"}",    // not UTF-8
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    WriteFile(text);
    // A new store for each row, so no loaded state or left-alone mark carries over.
    PreferenceFile prefs("quillane");
    prefs.Set("Earlier", 5);
    EXPECT_FALSE(prefs.Load());
    EXPECT_FALSE(prefs.Has("PrefsVer"));
    EXPECT_FALSE(prefs.Has("a"));
    EXPECT_EQ(prefs.Get("Earlier"), 5);
    EXPECT_EQ(prefs.LeftAlone(), PreferenceFile::Unusable::NotPreferences);
    EXPECT_FALSE(prefs.Save());
    EXPECT_EQ(ReadFile(), text);
  }
}

TEST_F(PrefsTest, SaveBeforeLoadOrRemoveWritesNothing) {
  // Save without a prior Load or Remove has no resolved file, so it writes nothing and creates no
  // folder.
  PreferenceFile prefs("quillane");
  prefs.Set("PrefsVer", 1);
  EXPECT_FALSE(prefs.Save());
  EXPECT_FALSE(fs::exists(Folder()));
}

TEST_F(PrefsTest, RemoveWithoutFolderDoesNothing) {
  // With no folder, Remove neither creates one nor resolves the path, so Save still has nowhere to
  // write.
  PreferenceFile prefs("quillane");
  prefs.Remove();
  EXPECT_FALSE(fs::exists(Folder()));
  EXPECT_FALSE(prefs.PrefsFile().has_value());
  EXPECT_FALSE(prefs.Save());
}

TEST_F(PrefsTest, RemoveDeletesTheFileKeepsFolderAndValues) {
  WriteFile(R"({"PrefsVer":3})");
  PreferenceFile prefs("quillane");
  ASSERT_TRUE(prefs.Load());
  prefs.Remove();
  EXPECT_FALSE(fs::exists(File()));
  EXPECT_TRUE(fs::is_directory(Folder()));
  EXPECT_EQ(prefs.Get("PrefsVer"), 3);

  // Remove alone resolves the file, so Save can write it afterwards.
  PreferenceFile fresh("quillane");
  // Here the folder exists, so Remove alone resolves the path and the later Save succeeds.
  fresh.Remove();
  fresh.Set("PrefsVer", 1);
  EXPECT_TRUE(fresh.Save());
  EXPECT_EQ(ReadJson(), Json::parse(R"({"PrefsVer":1})"));
}

TEST_F(PrefsTest, MissingKeyRaisesWithTheKeyInItsMessage) {
  PreferenceFile prefs("quillane");
  try {
    prefs.Get("WindowLTWH");
    FAIL() << "no exception";
  } catch (const PreferenceNotFoundException& e) {
    // The message names the key in single quotes, exactly in this form.
    EXPECT_STREQ(e.what(), "Preference value 'WindowLTWH' does not exist.");
  }
  EXPECT_THROW(prefs.GetArrayInteger("Checks"), PreferenceNotFoundException);
  EXPECT_THROW(prefs.GetArrayString("Checks"), PreferenceNotFoundException);
  EXPECT_THROW(prefs.GetArrayVariant("Checks"), PreferenceNotFoundException);
  EXPECT_THROW(prefs.GetDictionary("Checks"), PreferenceNotFoundException);
  // Reading through operator[] does the lookup only when the proxy is converted, and throws then.
  EXPECT_THROW(static_cast<Json>(prefs["Checks"]), PreferenceNotFoundException);
  EXPECT_FALSE(prefs.Has("WindowLTWH"));
}

TEST_F(PrefsTest, ByNameReadAndWrite) {
  PreferenceFile prefs("quillane");
  // Assigning through operator[] creates the key.
  prefs["IsShowDescription"] = true;
  prefs["WindowLTWH"] = std::vector<std::int64_t>{1, 2, 3, 4};
  EXPECT_EQ(static_cast<Json>(prefs["IsShowDescription"]), true);
  EXPECT_EQ(prefs.Get("WindowLTWH"), Json::parse("[1,2,3,4]"));
  // The const operator[] returns a value, whose compact dump has no spaces.
  const PreferenceFile& readOnly = prefs;
  EXPECT_EQ(readOnly["WindowLTWH"].dump(), "[1,2,3,4]");
}

struct IntegerRow {
  const char* stored;
  std::vector<std::int64_t> expected;
};

// As the rows show, the integers come from the array's text: 2.9 and -2.9 truncate toward zero to
// 2 and -2, strings such as "7" become 7, and 9007199254740993, which a double cannot hold
// exactly, stays exact.
TEST_F(PrefsTest, GetArrayIntegerReadsThroughTheCompactText) {
  const IntegerRow rows[] = {
      {"[10,50,600,400]", {10, 50, 600, 400}},
      {"[1,0,1]", {1, 0, 1}},
      {"[ -20 , 3 ]", {-20, 3}},
      {"[2.9,-2.9]", {2, -2}},  // truncated toward zero
      {"[9007199254740993]", {9007199254740993}},
      {"[\"7\",\"8\"]", {7, 8}},
      {"[]", {}},
  };
  for (const IntegerRow& row : rows) {
    SCOPED_TRACE(row.stored);
    PreferenceFile prefs("quillane");
    prefs.Set("A", Json::parse(row.stored));
    EXPECT_EQ(prefs.GetArrayInteger("A"), row.expected);
  }
}

struct StringRow {
  const char* stored;
  std::vector<std::string> expected;
};

// As the rows show, the compact text is cut at commas once the quotes at the brackets and in ","
// pairs are gone: in [1,"b"] the quote before b stands beside a plain comma, so it stays as part
// of "\"b".
TEST_F(PrefsTest, GetArrayStringCutsTheTextWithoutUnescaping) {
  const StringRow rows[] = {
      {R"(["a","b"])", {"a", "b"}},
      {R"(["a,b","c"])", {"a", "b", "c"}},  // a comma inside an element splits it
      {R"(["x\"y"])", {R"(x\"y)"}},         // escapes stay as written
      {R"([1,"b"])", {"1", "\"b"}},         // only quotes beside brackets and "," pairs go
  };
  for (const StringRow& row : rows) {
    SCOPED_TRACE(row.stored);
    PreferenceFile prefs("quillane");
    prefs.Set("A", Json::parse(row.stored));
    EXPECT_EQ(prefs.GetArrayString("A"), row.expected);
  }
}

TEST_F(PrefsTest, GetArrayVariantGivesStringValues) {
  PreferenceFile prefs("quillane");
  prefs.Set("A", Json::parse("[10,50]"));
  // Numbers come back as JSON strings, 10 as "10".
  EXPECT_EQ(prefs.GetArrayVariant("A"), (std::vector<Json>{"10", "50"}));
}

// Values that are not strings become their text, 3 as "3" and true as "true"; an empty object
// gives an empty map.
TEST_F(PrefsTest, GetDictionaryReadsPairsAsStrings) {
  PreferenceFile prefs("quillane");
  prefs.Set("D", Json::parse(R"({"name":"quillane","count":3,"on":true})"));
  EXPECT_EQ(prefs.GetDictionary("D"), (std::map<std::string, std::string>{
                                          {"name", "quillane"}, {"count", "3"}, {"on", "true"}}));
  prefs.Set("E", Json::object());
  EXPECT_TRUE(prefs.GetDictionary("E").empty());
}

// A value of the wrong kind raises PreferenceTypeError, not PreferenceNotFoundException.
TEST_F(PrefsTest, ArrayReadersRefuseAScalar) {
  PreferenceFile prefs("quillane");
  prefs.Set("S", 5);
  EXPECT_THROW(prefs.GetArrayInteger("S"), PreferenceTypeError);
  EXPECT_THROW(prefs.GetDictionary("S"), PreferenceTypeError);
}

// A disk that fills up half-way through the write.
bool HalfThenFail(int fd, std::string_view data) {
  const std::string_view half = data.substr(0, data.size() / 2);
  return ::write(fd, half.data(), half.size()) == static_cast<ssize_t>(half.size()) && false;
}

TEST_F(PrefsTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  const std::string old = "{\n  \"PrefsVer\": 1,\n  \"Checks\": [1, 1]\n}\n";
  WriteFile(old);
  PreferenceFile prefs("quillane");
  ASSERT_TRUE(prefs.Load());
  prefs.Set("Checks", std::vector<std::int64_t>(20, 0));

  PreferenceFile::SetWriteFunction(HalfThenFail);
  // The old file keeps its bytes and the folder holds only that file, so the partial temporary was
  // removed; with the default writer back, the same store saves all 20 checks.
  EXPECT_FALSE(prefs.Save());
  EXPECT_EQ(ReadFile(), old);
  std::vector<fs::path> entries{fs::directory_iterator(Folder()), fs::directory_iterator()};
  EXPECT_EQ(entries, std::vector<fs::path>{File()});

  PreferenceFile::SetWriteFunction({});
  EXPECT_TRUE(prefs.Save());
  EXPECT_EQ(ReadJson()["Checks"].size(), 20u);
}

// Save does not recreate a folder deleted after Load, even though the path was resolved.
TEST_F(PrefsTest, SaveCreatesNoFolder) {
  PreferenceFile prefs("quillane");
  EXPECT_FALSE(prefs.Load());
  fs::remove_all(Folder());
  EXPECT_FALSE(prefs.Save());
  EXPECT_FALSE(fs::exists(Folder()));
}

// --- The application settings ---------------------------------------------

TEST_F(PrefsTest, FirstStartAppliesDefaultsAndQuittingWritesAllFourKeys) {
  // With no file, Raed puts defaults into the globals but not WindowLTWH into the store, which
  // tells the window not to move; Save then writes all four keys.
  Preferences::Raed();
  ASSERT_NE(Preferences::Prefs, nullptr);
  EXPECT_TRUE(Preferences::pIsShowDescription);
  EXPECT_EQ(Preferences::pWindowLTWH, (std::vector<std::int64_t>{10, 50, 600, 400}));
  EXPECT_TRUE(Preferences::pChecks.empty());
  EXPECT_EQ(Preferences::pPrefsVer, 1);
  EXPECT_FALSE(Preferences::Prefs->Has("WindowLTWH"));  // the window is not moved

  Preferences::Save();
  EXPECT_EQ(ReadJson(), Json::parse(R"({"PrefsVer":1,"WindowLTWH":[10,50,600,400],
                                        "Checks":[],"IsShowDescription":true})"));
}

TEST_F(PrefsTest, SettingsSurviveARestart) {
  Preferences::Raed();
  // A negative left edge, as on a monitor left of the main one, must survive the round trip.
  Preferences::pWindowLTWH = {-1200, 80, 900, 700};
  Preferences::pChecks = std::vector<std::int64_t>(20, 1);
  Preferences::pChecks[19] = 0;
  Preferences::pIsShowDescription = false;
  Preferences::Save();

  Preferences::pWindowLTWH.clear();
  Preferences::pChecks.clear();
  Preferences::pIsShowDescription = true;
  Preferences::Raed();
  EXPECT_TRUE(Preferences::Prefs->Has("WindowLTWH"));
  EXPECT_EQ(Preferences::pWindowLTWH, (std::vector<std::int64_t>{-1200, 80, 900, 700}));
  EXPECT_EQ(Preferences::pChecks.size(), 20u);
  EXPECT_EQ(Preferences::pChecks[19], 0);
  EXPECT_FALSE(Preferences::pIsShowDescription);
}

struct KeysRow {
  bool option;
  bool command;
  bool reset;
};

// Only Option and Command together delete the file and apply defaults; any other combination reads
// the file as written.
TEST_F(PrefsTest, OptionAndCommandTogetherResetTheFile) {
  const KeysRow rows[] = {
      {false, false, false},
      {true, false, false},
      {false, true, false},
      {true, true, true},
  };
  for (const KeysRow& row : rows) {
    // The Message builder is needed to stream the bools into the trace.
    SCOPED_TRACE(::testing::Message() << "option " << row.option << ", command " << row.command);
    WriteFile(
        R"({"PrefsVer":1,"WindowLTWH":[1,2,300,400],"Checks":[0,1],"IsShowDescription":false})");
    Preferences::pWindowLTWH.clear();
    Preferences::pChecks.clear();
    Preferences::pIsShowDescription = false;
    std::vector<Preferences::ModifierKey> asked;
    // The lambda captures asked and row by reference and stays installed after the loop, which is
    // why TearDown clears the key provider.
    Preferences::SetKeyStateProvider([&](Preferences::ModifierKey key) {
      asked.push_back(key);
      return key == Preferences::ModifierKey::Option ? row.option : row.command;
    });

    Preferences::Raed();
    // Command is asked only while Option is down.
    EXPECT_EQ(asked.size(), row.option ? 2u : 1u);
    if (row.reset) {
      EXPECT_FALSE(fs::exists(File()));
      EXPECT_EQ(Preferences::pWindowLTWH, (std::vector<std::int64_t>{10, 50, 600, 400}));
      EXPECT_TRUE(Preferences::pChecks.empty());
      EXPECT_TRUE(Preferences::pIsShowDescription);
      EXPECT_FALSE(Preferences::Prefs->Has("WindowLTWH"));
      Preferences::Save();
      EXPECT_TRUE(fs::exists(File()));
    } else {
      EXPECT_EQ(Preferences::pWindowLTWH, (std::vector<std::int64_t>{1, 2, 300, 400}));
      EXPECT_EQ(Preferences::pChecks, (std::vector<std::int64_t>{0, 1}));
      EXPECT_FALSE(Preferences::pIsShowDescription);
    }
  }
}

TEST_F(PrefsTest, WithoutPrefsVerOnlyTheWindowBoundsAreRead) {
  // Without PrefsVer only the window bounds are taken; checks and description keep their previous
  // values and pPrefsVer stays 1.
  WriteFile(R"({"WindowLTWH":[5,6,700,800],"Checks":[0,0,0],"IsShowDescription":true})");
  Preferences::Raed();
  EXPECT_EQ(Preferences::pWindowLTWH, (std::vector<std::int64_t>{5, 6, 700, 800}));
  EXPECT_TRUE(Preferences::pChecks.empty());
  EXPECT_FALSE(Preferences::pIsShowDescription);
  EXPECT_EQ(Preferences::pPrefsVer, 1);
}

TEST_F(PrefsTest, WhitespaceOnlyFileAppliesNoDefaults) {
  // Unlike unparsable text, a whitespace-only file loads as an empty object, so no defaults are
  // applied at all.
  WriteFile("   \n");
  Preferences::Raed();
  EXPECT_FALSE(Preferences::pIsShowDescription);
  EXPECT_TRUE(Preferences::pWindowLTWH.empty());
  EXPECT_FALSE(Preferences::Prefs->Has("WindowLTWH"));
}

TEST_F(PrefsTest, InvalidJsonAppliesDefaultsAndQuittingLeavesItAsItIs) {
  // An unparsable file gets the defaults, yet Save leaves its bytes alone and FileLeftAlone
  // reports its path.
  const std::string text = "{\"PrefsVer\": 1, \"Checks\": [1,";
  WriteFile(text);
  Preferences::Raed();
  EXPECT_TRUE(Preferences::pIsShowDescription);
  EXPECT_EQ(Preferences::pWindowLTWH, (std::vector<std::int64_t>{10, 50, 600, 400}));
  EXPECT_FALSE(Preferences::Prefs->Has("WindowLTWH"));
  Preferences::Save();
  EXPECT_EQ(ReadFile(), text);
  EXPECT_EQ(Preferences::FileLeftAlone(), File().string());
}

TEST_F(PrefsTest, PrefsVerIsKeptAsRead) {
  // An unknown version number, 7, is kept and written back unchanged.
  WriteFile(R"({"PrefsVer":7})");
  Preferences::Raed();
  EXPECT_EQ(Preferences::pPrefsVer, 7);
  Preferences::Save();
  EXPECT_EQ(ReadJson()["PrefsVer"], 7);
}

TEST_F(PrefsTest, ChecksOfTheWrongLengthAreReadAndReplacedOnQuitting) {
  // Checks of any length are read as stored; whatever pChecks holds at quit replaces them.
  WriteFile(R"({"PrefsVer":1,"Checks":[1,0,1]})");
  Preferences::Raed();
  EXPECT_EQ(Preferences::pChecks, (std::vector<std::int64_t>{1, 0, 1}));
  Preferences::pChecks = std::vector<std::int64_t>(20, 1);  // what the window stores
  Preferences::Save();
  EXPECT_EQ(ReadJson()["Checks"], Json(std::vector<std::int64_t>(20, 1)));
}

struct DamagedRow {
  const char* file;
  bool hasWindow;  // whether the store still offers "WindowLTWH" to the window
  std::vector<std::int64_t> window;
  std::vector<std::int64_t> checks;
};

// Hand-edited files: nothing crashes, unusable values act as absent.
TEST_F(PrefsTest, DamagedBoundsAndChecksFallBackToDefaults) {
  // Bounds need an array of at least four integers; five are taken whole, fewer or another kind
  // drop the key from the store, and Checks that are not an array leave pChecks empty.
  const DamagedRow rows[] = {
      {R"({"PrefsVer":1,"WindowLTWH":[10,20,30]})", false, {}, {}},
      {R"({"PrefsVer":1,"WindowLTWH":[]})", false, {}, {}},
      {R"({"PrefsVer":1,"WindowLTWH":"10,50,600,400"})", false, {}, {}},
      {R"({"PrefsVer":1,"WindowLTWH":{"left":10}})", false, {}, {}},
      {R"({"PrefsVer":1,"WindowLTWH":[1,2,3,4,5]})", true, {1, 2, 3, 4, 5}, {}},
      {R"({"PrefsVer":1,"Checks":"all"})", false, {}, {}},
      {R"({"PrefsVer":1,"Checks":7})", false, {}, {}},
      {R"({"PrefsVer":1,"Checks":{"0":1}})", false, {}, {}},
  };
  for (const DamagedRow& row : rows) {
    SCOPED_TRACE(row.file);
    WriteFile(row.file);
    Preferences::pWindowLTWH.clear();
    Preferences::pChecks.clear();
    ASSERT_NO_THROW(Preferences::Raed());
    EXPECT_EQ(Preferences::Prefs->Has("WindowLTWH"), row.hasWindow);
    EXPECT_EQ(Preferences::pWindowLTWH, row.window);
    EXPECT_EQ(Preferences::pChecks, row.checks);
  }
}

TEST_F(PrefsTest, ScalarsOfAnotherKindDoNotStopStartUp) {
  // Scalars of the wrong kind are skipped, keeping pPrefsVer at 1 and the description off.
  WriteFile(R"({"PrefsVer":"two","IsShowDescription":"yes"})");
  ASSERT_NO_THROW(Preferences::Raed());
  EXPECT_EQ(Preferences::pPrefsVer, 1);
  EXPECT_FALSE(Preferences::pIsShowDescription);
}

TEST_F(PrefsTest, UnknownMembersSurviveALoadAndASave) {
  // Members the app does not know, even nested ones, come back unchanged after a save.
  WriteFile(R"({"Theme":{"accent":"#FF0000","sizes":[1,2]},"PrefsVer":1,"Note":"x"})");
  Preferences::Raed();
  Preferences::pChecks = {1, 0};
  Preferences::Save();
  const Json saved = ReadJson();
  EXPECT_EQ(saved["Theme"], Json::parse(R"({"accent":"#FF0000","sizes":[1,2]})"));
  EXPECT_EQ(saved["Note"], "x");
  EXPECT_EQ(saved["Checks"], Json::parse("[1,0]"));
}

TEST_F(PrefsTest, SaveWithoutAStoreDoesNothing) {
  // With no store from Raed, Save has nothing to write and makes no folder.
  Preferences::Save();
  EXPECT_FALSE(fs::exists(Folder()));
}

TEST_F(PrefsTest, StoreIsNamedAfterTheExecutable) {
  // The executable name sets the folder name, the file name and AppName alike.
  Preferences::SetExecutableName("renamer");
  Preferences::Raed();
  Preferences::Save();
  EXPECT_TRUE(fs::exists(data_ / "renamer" / "renamer.pref"));
  EXPECT_EQ(Preferences::Prefs->AppName(), "renamer");
}

// Restores an environment variable when the test ends.
class ScopedEnv {
 public:
  explicit ScopedEnv(const char* name) : name_(name) {
    // The value is copied into the optional, since a later setenv may change what getenv returned;
    // name_ keeps the caller's pointer, so the name must outlive this object.
    if (const char* v = std::getenv(name)) saved_ = v;
  }
  ~ScopedEnv() {
    // A variable that was unset before is unset again, not set to empty.
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  void Set(const char* value) const { ::setenv(name_, value, 1); }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// Absolute XDG values are taken as given; relative ones are ignored in favour of HOME/.config and
// HOME/.local/share, checked only when HOME is set and non-empty.
TEST(AppDataFolder, SettingsFollowXdgConfigHomeAndTheOldPlaceXdgDataHome) {
  const ScopedEnv config("XDG_CONFIG_HOME"), data("XDG_DATA_HOME");
  // Not a fixture test, so the providers are cleared here to reach the real lookups and cleared
  // again at the end.
  Preferences::SetAppDataFolderProvider({});
  Preferences::SetLegacyFolderProvider({});
  config.Set("/srv/config");
  data.Set("/srv/data");
  EXPECT_EQ(Preferences::AppDataFolder(), "/srv/config");
  EXPECT_EQ(Preferences::LegacyFolder(), "/srv/data");
  config.Set("relative/ignored");
  data.Set("relative/ignored");
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') {
    EXPECT_EQ(Preferences::AppDataFolder(), std::string(home) + "/.config");
    EXPECT_EQ(Preferences::LegacyFolder(), std::string(home) + "/.local/share");
  }
  // With a substituted settings folder the user's real old file is never taken.
  Preferences::SetAppDataFolderProvider([] { return std::string("/tmp/elsewhere"); });
  // While the settings folder is substituted, LegacyFolder returns empty, so no move can take the
  // user's real old file.
  EXPECT_EQ(Preferences::LegacyFolder(), "");
  Preferences::SetAppDataFolderProvider({});
}

// The file of an earlier version, in the old data folder, moves once.
class LegacyPrefsTest : public PrefsTest {
 protected:
  void SetUp() override {
    PrefsTest::SetUp();
    old_ = root_ / "old";
    // The old folder lies under root_, so the fixture's TearDown removes it with the rest.
    Preferences::SetLegacyFolderProvider([this] { return old_.string(); });
  }
  void TearDown() override {
    // Cleared before the base TearDown deletes root_, so the lambda holding this is gone first.
    Preferences::SetLegacyFolderProvider({});
    PrefsTest::TearDown();
  }
  // The default name is the old file; another name adds an unrelated file beside it.
  void WriteOld(const std::string& text, const std::string& name = "quillane.pref") const {
    fs::create_directories(old_ / "quillane");
    std::ofstream(old_ / "quillane" / name, std::ios::binary) << text;
  }
  fs::path OldFile() const { return old_ / "quillane" / "quillane.pref"; }
  fs::path old_;
};

// The old file is moved byte for byte, its emptied folder is removed, every key is read from the
// new place, and a second MoveLegacyFile returns false.
TEST_F(LegacyPrefsTest, ReadMovesTheOldFileWithEveryKey) {
  const std::string text =
      R"({"PrefsVer":1,"WindowLTWH":[1,2,300,400],"Checks":[1,0,1],"IsShowDescription":false,"Extra":"kept"})";
  WriteOld(text);
  Preferences::Raed();
  EXPECT_EQ(ReadFile(), text);  // moved as it was, byte for byte
  EXPECT_FALSE(fs::exists(OldFile()));
  EXPECT_FALSE(fs::exists(old_ / "quillane")) << "the emptied old folder stays behind";
  EXPECT_EQ(Preferences::pWindowLTWH, (std::vector<std::int64_t>{1, 2, 300, 400}));
  EXPECT_EQ(Preferences::pChecks, (std::vector<std::int64_t>{1, 0, 1}));
  Preferences::Save();
  EXPECT_EQ(ReadJson()["Extra"], "kept");
  // Once moved, nothing happens again.
  EXPECT_FALSE(Preferences::MoveLegacyFile("quillane"));
}

TEST_F(LegacyPrefsTest, NothingIsLostOrOverwritten) {
  struct Case {
    const char* what;
    bool oldFile, newFile, otherOldFile;
    bool moves;
  };
  // A move happens only when an old file exists and no new one does; extra files in the old folder
  // do not stop it.
  const Case cases[] = {
      {"only the new file", false, true, false, false},
      {"both: the new file wins, the old stays", true, true, false, false},
      {"neither", false, false, false, false},
      {"the old folder holds more than the file", true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both folders are cleared for each case so files from the previous case cannot decide the
    // result.
    fs::remove_all(old_);
    fs::remove_all(Folder());
    if (c.oldFile) WriteOld(R"({"PrefsVer":1,"from":"old"})");
    if (c.otherOldFile) WriteOld("other", "notes.txt");
    if (c.newFile) WriteFile(R"({"PrefsVer":1,"from":"new"})");
    EXPECT_EQ(Preferences::MoveLegacyFile("quillane"), c.moves);
    if (c.newFile) {
      EXPECT_EQ(ReadJson()["from"], "new");
    }
    if (c.moves) {
      EXPECT_EQ(ReadJson()["from"], "old");
    }
    // The old file remains exactly when it existed and was not moved, as in the case where the new
    // file wins.
    EXPECT_EQ(fs::exists(OldFile()), c.oldFile && !c.moves);
    if (c.otherOldFile) {
      EXPECT_TRUE(fs::exists(old_ / "quillane" / "notes.txt"));
    }
    if (!c.oldFile && !c.newFile) {
      EXPECT_FALSE(fs::exists(File()));
    }
  }
}

}  // namespace
