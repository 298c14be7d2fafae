/*
 * Checks the English and Japanese text tables against a fixed list of keys, exact English wordings
 * and accessor functions, and checks how the active and preferred languages are chosen. kTexts
 * pairs each key with its English text and, where one exists, the function that returns it. The
 * tests read both tables through L10n::Text and L10n::TableKeys and compare the functions' results
 * with them. LocalizedTest saves the active language before each test and restores it afterwards,
 * so a SetActiveLanguage call does not leak into later tests. EnvironmentTest clears the four
 * locale variables before each test and restores them afterwards, so each test sets only what it
 * needs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/RuleCatalogue.h"
#include "l10n/Localized.h"

namespace {

using TextFunction = std::string (*)(std::string_view);

// One expected text. function is null for rule labels, which are checked through their key only.
struct TextRow {
  TextFunction function;
  const char* key;
  const char* english;
};

// Every text with its key and its exact English wording; the function that
// gives it, where there is one (the rules' labels are found by their keys).
const TextRow kTexts[] = {
    {Localized::kRename, "Localized.kRename", "Rename"},
    {nullptr, "Localized.ck1", "Remove \u2013 Control Characters"},
    {nullptr, "Localized.ck2", "Remove - Beginning and Ending Spaces"},
    {nullptr, "Localized.ck3", "Remove - Noncomposable Combining Characters"},
    {nullptr, "Localized.ck4", "Remove - Characters with Zero Width"},
    {nullptr, "Localized.ck5", "Remove - Emoji Modifiers"},
    {nullptr, "Localized.ck6", "Remove - Regional Indicator Symbols"},
    {nullptr, "Localized.ck7", "Replace - Garbled Shift-JIS External Characters"},
    {nullptr, "Localized.ck8", "Replace - Windows Invalid Characters"},
    {nullptr, "Localized.ck9", "Replace - Private Use Area (PUA)"},
    {nullptr, "Localized.ck10", "Convert - Unicode Normalization (NFKC)"},
    {nullptr, "Localized.ck12", "Convert - Extensions to Lower Case"},
    {nullptr, "Localized.ck11", "Convert - CJK Compatibility Ideographs"},
    {Localized::Current_Name, "Localized.Current_Name", "Current Name"},
    {Localized::Rename_To, "Localized.Rename_To", "Rename To"},
    {nullptr, "Localized.ck13", "Resolve - Undesirable CJK Characters"},
    {nullptr, "Localized.ck14", "Replace - Number Symbols to Numbers"},
    {nullptr, "Localized.ck15", "Replace  - Characters outside BMP"},
    {nullptr, "Localized.ck16", "Replace  - Full-width alphanumeric characters, etc."},
    {nullptr, "Localized.ck17", "Replace - Non Shift-JIS Characters"},
    {Localized::kReload, "Localized.kReload", "Reload"},
    {Localized::Reset_Sidebar, "Localized.Reset_Sidebar", "Reset Sidebar"},
    {Localized::Turn_Off_All_Targets, "Localized.Turn_Off_All_Targets", "Turn Off All in List"},
    {nullptr, "Localized.ck18", "Replace - Non ASCII Characters"},
    {nullptr, "Localized.ck19", "Replace - Spaces"},
    {Localized::Turn_On_All_Targets, "Localized.Turn_On_All_Targets", "Turn On All in List"},
    {Localized::Change_Log, "Localized.Change_Log", "Change Log"},
    {Localized::Turn_Off_All_Sidebar, "Localized.Turn_Off_All_Sidebar", "Turn Off All in Sidebar"},
    {Localized::Adjust_Position, "Localized.Adjust_Position", "Adjust Position"},
    {Localized::Show_Sidebar_Descriptions, "Localized.Show_Sidebar_Descriptions",
     "Show Sidebar Descriptions"},
    {Localized::Dont_Show_Sidebar_Descriptions, "Localized.Dont_Show_Sidebar_Descriptions",
     "Don\u2019t Show Sidebar Descriptions"},
    {nullptr, "Localized.ck20", "Remove - Spaces and hyphens before the extension"},
    {Localized::Conflict_Exists, "Localized.Conflict_Exists",
     "Another item in this folder already has this name."},
    {Localized::Conflict_Duplicate, "Localized.Conflict_Duplicate",
     "An item higher in the list takes this name first."},
    {Localized::Could_Not_Rename, "Localized.Could_Not_Rename", "%1 items could not be renamed"},
    {Localized::Could_Not_Rename_One, "Localized.Could_Not_Rename_One",
     "1 item could not be renamed"},
    {Localized::Could_Not_Undo, "Localized.Could_Not_Undo", "%1 items could not be undone"},
    {Localized::Could_Not_Undo_One, "Localized.Could_Not_Undo_One", "1 item could not be undone"},
    {Localized::Undo_OldNameTaken, "Localized.Undo_OldNameTaken",
     "Another item has its old name now"},
    {Localized::Undo_Missing, "Localized.Undo_Missing", "It is no longer where it was renamed"},
    {Localized::Undo_Unreadable, "Localized.Undo_Unreadable",
     "The record of the renaming could not be read, so nothing was undone."},
    {Localized::Undo_StillRunning, "Localized.Undo_StillRunning",
     "This renaming is still running, so nothing was undone. Try again when it has ended."},
    {Localized::Journal_Unwritable, "Localized.Journal_Unwritable",
     "The undo record cannot be written (%1), so this renaming could not be undone. Rename "
     "anyway?"},
    {Localized::Work_Reading, "Localized.Work_Reading", "Reading the items\u2026"},
    {Localized::Work_Renaming, "Localized.Work_Renaming", "Renaming\u2026"},
    {Localized::Work_Undoing, "Localized.Work_Undoing", "Undoing the renaming\u2026"},
    {Localized::Work_Stopping, "Localized.Work_Stopping", "Stopping after the current item\u2026"},
    {Localized::Conflict_TooLong, "Localized.Conflict_TooLong",
     "The name is too long for this volume."},
    {Localized::Refused_Permission, "Localized.Refused_Permission",
     "Permission denied: the volume is read-only or the item is locked or protected"},
    {Localized::Refused_TooLong, "Localized.Refused_TooLong",
     "The name is too long for this volume"},
    {Localized::Refused_NoSpace, "Localized.Refused_NoSpace", "No space left on the volume"},
    {Localized::Refused_FolderReplaced, "Localized.Refused_FolderReplaced",
     "The folder was replaced after it was read"},
    {Localized::Refused_Other, "Localized.Refused_Other", "The volume refused the rename"},
    {Localized::kPrefsLeftAlone, "Localized.kPrefsLeftAlone",
     "The settings file %1 could not be read as Quillane settings. It was left as it is, and the "
     "settings were not saved. To start with new settings, move the file aside."},
    {Localized::kComposedForm, "Localized.kComposedForm", "Composed (NFC) form"},
    {Localized::kDecodedFrom, "Localized.kDecodedFrom", "Decoded from %1"},
    {Localized::kUndecodable, "Localized.kUndecodable", "(unchanged: unknown encoding)"},
    {Localized::kUndecodableNote, "Localized.kUndecodableNote",
     "The name is not UTF-8, and no known encoding decodes it. If you know its encoding, try "
     "quillane-cli --from-encoding."},
    {Localized::kVersion, "Localized.kVersion", "Version %1"},
    {Localized::Marker_Changed, "Localized.Marker_Changed", "changed names"},
    {Localized::Marker_Unchanged, "Localized.Marker_Unchanged", "no change"},
    {Localized::kRepairedFrom, "Localized.kRepairedFrom", "Repaired: %1 shown as %2"},
    {Localized::kAmbiguousCell, "Localized.kAmbiguousCell", "(unchanged: encoding unclear)"},
    {Localized::kAmbiguous, "Localized.kAmbiguous",
     "The name is not UTF-8, and several encodings read it: %1. If you know its encoding, "
     "choose it under Decode as in the context menu of its row."},
    {Localized::kDecodeAs, "Localized.kDecodeAs", "Decode as"},
    {Localized::kLeaveAsIs, "Localized.kLeaveAsIs", "Leave as is"},
    {Localized::kShownAs, "Localized.kShownAs", "%1 shown as %2"},
    {Localized::kLeftAsIsCell, "Localized.kLeftAsIsCell", "(unchanged: left as is)"},
    {Localized::kLeftAsIsNote, "Localized.kLeftAsIsNote",
     "The name is not UTF-8 and is left as it is, as chosen under Decode as."},
    {LocalizedMenu::kDelete, "LocalizedMenu.kDelete", "Delete"},
    {LocalizedMenu::kCut, "LocalizedMenu.kCut", "Cut"},
    {LocalizedMenu::kFile, "LocalizedMenu.kFile", "File"},
    {LocalizedMenu::kEdit, "LocalizedMenu.kEdit", "Edit"},
    {LocalizedMenu::kCopy, "LocalizedMenu.kCopy", "Copy"},
    {LocalizedMenu::kPaste, "LocalizedMenu.kPaste", "Paste"},
    {LocalizedMenu::kHelp, "LocalizedMenu.kHelp", "Help"},
    {LocalizedMenu::kSelectAll, "LocalizedMenu.kSelectAll", "Select All"},
    {LocalizedMenu::kFileClose, "LocalizedMenu.kFileClose", "Close"},
    {LocalizedMenu::kWindow, "LocalizedMenu.kWindow", "Window"},
    {LocalizedMenu::kMinimize, "LocalizedMenu.kMinimize", "Minimize"},
    {LocalizedMenu::kZoom, "LocalizedMenu.kZoom", "Zoom"},
    {LocalizedMenu::kBringAllToFront, "LocalizedMenu.kBringAllToFront", "Bring All to Front"},
    {LocalizedMenu::kLang, "LocalizedMenu.kLang", "en"},
    {LocalizedMenu::kFind, "LocalizedMenu.kFind", "Find..."},
    {LocalizedMenu::kShowInFinder, "LocalizedMenu.kShowInFinder", "Show in File Manager"},
    {RegExBuiltin::kAlert_Metacharacters, "RegExBuiltin.kAlert_Metacharacters",
     "Metacharacters ^ $ \\b cannot be used alone."},
};

// Restores the active language after each test.
class LocalizedTest : public ::testing::Test {
 protected:
  // Saving here lets TearDown undo any SetActiveLanguage call, whatever order the tests run in.
  void SetUp() override { saved_ = L10n::ActiveLanguage(); }
  void TearDown() override { L10n::SetActiveLanguage(saved_); }
  // The language code that was active when the test began.
  std::string saved_;
};

// For each row, the English table text must equal the row's wording and the Japanese text must not
// be empty. Where a function is given, it must return both texts for an explicit code. The key
// without its class prefix must find the same Japanese text.
TEST_F(LocalizedTest, EveryFunctionGivesItsEnglishTextAndItsJapaneseEntry) {
  for (const TextRow& row : kTexts) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(L10n::Text(row.key, "en"), row.english);
    const std::string japanese = L10n::Text(row.key, "ja");
    if (row.function != nullptr) {
      EXPECT_EQ(row.function("en"), row.english);
      EXPECT_EQ(row.function("ja"), japanese);
    }
    EXPECT_FALSE(japanese.empty());
    // The name alone finds the same text as the full key.
    const std::string name = std::string(row.key).substr(std::string(row.key).find('.') + 1);
    EXPECT_EQ(L10n::Text(name, "ja"), japanese);
  }
  // Besides these, each rule's description.
  EXPECT_EQ(L10n::TableKeys("en").size(), std::size(kTexts) + RuleCatalogue::kRuleCount);
}

// Every rule of the catalogue has its label and its description, found by the
// label key alone, in both languages; the sidebar and the CLI show them.
TEST_F(LocalizedTest, EveryRuleHasALabelAndADescriptionInBothLanguages) {
  // L10n::RuleDescriptionKey must turn each label key into the catalogue's descriptionKey with the
  // "Localized." prefix.
  for (const RuleCatalogue::Rule& rule : RuleCatalogue::Rules()) {
    SCOPED_TRACE(rule.id);
    EXPECT_EQ(L10n::RuleDescriptionKey(rule.labelKey),
              std::string("Localized.") + rule.descriptionKey);
    for (const char* lang : {"en", "ja"}) {
      EXPECT_FALSE(L10n::Text(rule.labelKey, lang).empty()) << lang;
      EXPECT_FALSE(L10n::RuleDescription(rule.labelKey, lang).empty()) << lang;
      EXPECT_EQ(L10n::Text(rule.descriptionKey, lang), L10n::RuleDescription(rule.labelKey, lang));
    }
    // A description equal in both languages would show that the Japanese entry is untranslated.
    EXPECT_NE(L10n::RuleDescription(rule.labelKey, "ja"),
              L10n::RuleDescription(rule.labelKey, "en"));
  }
  EXPECT_EQ(L10n::RuleDescription("ck1", "en"), "Removes control characters.");
  EXPECT_EQ(L10n::RuleDescription("ck19", "ja"), "空白文字をアンダースコアに置換します。");
  // The width conversions' description is three lines.
  EXPECT_EQ(L10n::RuleDescription("ck16", "en"),
            "Letters and digits: full-width \u2192 ASCII\nUnderscore: full-width \u2192 ASCII\n"
            "Kana: half-width \u2192 full-width");
  // An unknown key, or a key that is no rule label, gives an empty description.
  EXPECT_EQ(L10n::RuleDescription("ck99", "en"), "");
  EXPECT_EQ(L10n::RuleDescription("kRename", "en"), "");
}

// The key sets must be equal, and the English list must have no duplicates. The equal sizes then
// rule out duplicates in the Japanese list too.
TEST_F(LocalizedTest, JapaneseTableHasExactlyTheEnglishKeys) {
  const std::vector<std::string> english = L10n::TableKeys("en");
  const std::vector<std::string> japanese = L10n::TableKeys("ja");
  EXPECT_EQ(std::set<std::string>(japanese.begin(), japanese.end()),
            std::set<std::string>(english.begin(), english.end()));
  EXPECT_EQ(std::set<std::string>(english.begin(), english.end()).size(), english.size())
      << "a key is listed twice";
  EXPECT_EQ(japanese.size(), english.size());
}

TEST_F(LocalizedTest, JapaneseTextsAreJapanese) {
  // kLang returns the language code itself, so its Japanese "ja" differs from its English "en" and
  // also passes the loop below.
  EXPECT_EQ(LocalizedMenu::kLang("ja"), "ja");
  // Only the language code and nothing else reads the same in both tables.
  for (const TextRow& row : kTexts) {
    SCOPED_TRACE(row.key);
    EXPECT_NE(L10n::Text(row.key, "ja"), row.english);
  }
}

struct WordsRow {
  TextFunction function;
  const char* english;
  const char* japanese;
};

// The macOS words of the menus and the window, as a Linux desktop says them
// (GNOME's and KDE's Japanese, and Qt's own translation).
TEST_F(LocalizedTest, LinuxWordsInBothLanguages) {
  // Each menu word, checked in both languages through its function.
  const WordsRow rows[] = {
      {LocalizedMenu::kShowInFinder, "Show in File Manager", "ファイルマネージャーで表示"},
      {LocalizedMenu::kMinimize, "Minimize", "最小化"},
      {LocalizedMenu::kZoom, "Zoom", "最大化"},
      {LocalizedMenu::kBringAllToFront, "Bring All to Front", "すべてを前面に表示"},
      {LocalizedMenu::kCut, "Cut", "切り取り"},
      {LocalizedMenu::kPaste, "Paste", "貼り付け"},
      {LocalizedMenu::kWindow, "Window", "ウィンドウ"},
  };
  for (const WordsRow& row : rows) {
    SCOPED_TRACE(row.english);
    EXPECT_EQ(row.function("en"), row.english);
    EXPECT_EQ(row.function("ja"), row.japanese);
  }
  // AboutText puts the given application name into the About entry.
  EXPECT_EQ(L10n::AboutText("Quillane", "en"), "About Quillane");
  EXPECT_EQ(L10n::AboutText("Quillane", "ja"), "Quillane について");
  // No macOS word is left in either table.
  for (const char* lang : {"en", "ja"}) {
    for (const std::string& key : L10n::TableKeys(lang)) {
      const std::string text = L10n::Text(key, lang);
      for (const char* mac :
           {"Finder", "しまう", "ウインドウ", "カット", "ペースト", "拡大／縮小"}) {
        EXPECT_EQ(text.find(mac), std::string::npos) << lang << " " << key << ": " << text;
      }
    }
  }
}

// Japanese words of the glossary: 空白 not スペース, フォルダー, 解決, 読み取り専用,
// 文字コード not エンコーディング.
TEST_F(LocalizedTest, JapaneseFollowsTheGlossary) {
  // Scans every Japanese text for the words the glossary excludes.
  for (const std::string& key : L10n::TableKeys("ja")) {
    const std::string text = L10n::Text(key, "ja");
    SCOPED_TRACE(key + ": " + text);
    EXPECT_EQ(text.find("スペース"), std::string::npos);  // スペース
    EXPECT_EQ(text.find("エンコーディング"),
              std::string::npos);                         // エンコーディング
    EXPECT_EQ(text.find("読み出し"), std::string::npos);  // 読み出し
    EXPECT_EQ(text.find("解消"), std::string::npos);      // 解消
    EXPECT_EQ(text.find("名称変更"), std::string::npos);  // 名称変更
    // フォルダ only as フォルダー.
    for (std::size_t at = text.find("フォルダ"); at != std::string::npos;
         at = text.find("フォルダ", at + 1)) {
      EXPECT_EQ(text.compare(at + 12, 3, "ー"), 0);
    }
  }
  // rfind with position 0 can match only at the start, so this checks that the ck13 label begins
  // with "解決 - ".
  EXPECT_EQ(L10n::Text("ck13", "ja").rfind("解決 - ", 0), 0u);  // 解決 -
}

// Expected message for one count. A null japanese skips the Japanese check for that count.
struct CountRow {
  std::size_t count;
  const char* english;
  const char* japanese;
};

// Only count 1 takes the singular English wording; 0, 2 and 12345 take the plural. The 1 and 2
// rows share one Japanese wording.
TEST_F(LocalizedTest, ItemsNotRenamedHasASingular) {
  const CountRow rows[] = {
      {1, "1 item could not be renamed",
       "1 項目の名前を変更できませんでし"
       "た"},
      {2, "2 items could not be renamed",
       "2 項目の名前を変更できませんでし"
       "た"},
      {0, "0 items could not be renamed", nullptr},
      {12345, "12345 items could not be renamed", nullptr},
  };
  for (const CountRow& row : rows) {
    SCOPED_TRACE(row.count);
    EXPECT_EQ(Localized::ItemsNotRenamed(row.count, "en"), row.english);
    if (row.japanese) {
      EXPECT_EQ(Localized::ItemsNotRenamed(row.count, "ja"), row.japanese);
    }
  }
  L10n::SetActiveLanguage("ja");
  // Without a language argument the active language applies, here Japanese.
  EXPECT_EQ(Localized::ItemsNotRenamed(1), Localized::ItemsNotRenamed(1, "ja"));
}

// An empty code means the active language. An unsupported code such as fr makes English active.
TEST_F(LocalizedTest, EmptyLanguageCodeFollowsTheActiveLanguage) {
  L10n::SetActiveLanguage("ja");
  EXPECT_EQ(L10n::ActiveLanguage(), "ja");
  EXPECT_EQ(LocalizedMenu::kLang(), "ja");
  EXPECT_EQ(Localized::kRename(), Localized::kRename("ja"));
  EXPECT_EQ(Localized::kRename("en"), "Rename");  // an explicit code still wins

  L10n::SetActiveLanguage("en");
  EXPECT_EQ(LocalizedMenu::kLang(), "en");
  EXPECT_EQ(Localized::kRename(), "Rename");

  L10n::SetActiveLanguage("fr");  // no French localization: English
  EXPECT_EQ(L10n::ActiveLanguage(), "en");
}

TEST_F(LocalizedTest, SidebarLabelKeysResolveInBothLanguages) {
  // For ck1 to ck20, the bare key and the "Localized."-prefixed key give the same English text,
  // and each has a Japanese text.
  for (int i = 1; i <= 20; ++i) {
    const std::string key = "ck" + std::to_string(i);
    SCOPED_TRACE(key);
    EXPECT_EQ(L10n::Text(key, "en"), L10n::Text("Localized." + key, "en"));
    EXPECT_FALSE(L10n::Text(key, "ja").empty());
  }
  // ck21 is past the last label, so it gives an empty string.
  EXPECT_EQ(L10n::Text("ck21", "en"), "");
}

TEST_F(LocalizedTest, AboutText) {
  EXPECT_EQ(L10n::AboutText("quillane", "en"), "About quillane");
  // The Japanese form puts the application name first, followed by a space.
  EXPECT_EQ(L10n::AboutText("quillane", "ja"), "quillane \u306B\u3064\u3044\u3066");
  L10n::SetActiveLanguage("ja");
  EXPECT_EQ(L10n::AboutText("quillane"), "quillane \u306B\u3064\u3044\u3066");
}

// A preferred-language list and the code ChooseLanguage should pick from it.
struct ChoiceRow {
  std::vector<std::string> preferred;
  const char* expected;
};

// The first entry whose language part is en or ja wins, in any case, with the part ending at _, -,
// . or @. So "jv" and "C" match nothing, {"en_US", "ja"} gives en, and an empty list gives en.
TEST(LanguageChoice, FirstEnglishOrJapaneseWins) {
  const ChoiceRow rows[] = {
      {{"en"}, "en"},
      {{"ja"}, "ja"},
      {{"fr"}, "en"},
      {{"fr", "ja"}, "ja"},
      {{"fr_FR.UTF-8", "de", "ja-JP"}, "ja"},
      {{"en_US", "ja"}, "en"},
      {{"ja_JP.UTF-8"}, "ja"},
      {{"JA-jp"}, "ja"},
      {{"en_GB@euro", "ja"}, "en"},
      {{"jv"}, "en"},
      {{"C", "ja_JP"}, "ja"},
      {{}, "en"},
  };
  for (const ChoiceRow& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.preferred));
    EXPECT_EQ(L10n::ChooseLanguage(row.preferred), row.expected);
  }
}

// Sets the locale variables for one test and puts the old values back.
class EnvironmentTest : public ::testing::Test {
 protected:
  // The locale variables the tests use. Each is saved and cleared before a test and restored after
  // it.
  static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // nullopt records an unset variable, so TearDown unsets it instead of setting it to an empty
      // string.
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
      if (saved_[i]) {
        ::setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(kNames[i]);
      }
    }
  }
  // One saved value per name in kNames, in the same order.
  std::vector<std::optional<std::string>> saved_;
};

// LANGUAGE is a colon-separated list and its empty item is dropped. The locale from LANG follows
// the list, so ja_JP wins over fr when choosing.
TEST_F(EnvironmentTest, LanguageListComesBeforeTheMessagesLocale) {
  ::setenv("LANGUAGE", "fr::ja_JP", 1);
  ::setenv("LANG", "en_US.UTF-8", 1);
  EXPECT_EQ(L10n::PreferredFromEnvironment(),
            (std::vector<std::string>{"fr", "ja_JP", "en_US.UTF-8"}));
  EXPECT_EQ(L10n::ChooseLanguage(L10n::PreferredFromEnvironment()), "ja");
}

// Only the first of LC_ALL, LC_MESSAGES and LANG that is set contributes.
TEST_F(EnvironmentTest, LcAllOverridesLcMessagesOverridesLang) {
  ::setenv("LANG", "en_US.UTF-8", 1);
  ::setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
  EXPECT_EQ(L10n::PreferredFromEnvironment(), (std::vector<std::string>{"fr_FR.UTF-8"}));
  ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
  EXPECT_EQ(L10n::PreferredFromEnvironment(), (std::vector<std::string>{"ja_JP.UTF-8"}));
  ::setenv("LC_ALL", "", 1);  // empty counts as unset
  EXPECT_EQ(L10n::PreferredFromEnvironment(), (std::vector<std::string>{"fr_FR.UTF-8"}));
}

// With every variable cleared the list is empty, and the choice falls back to English.
TEST_F(EnvironmentTest, NothingSetMeansEnglish) {
  EXPECT_TRUE(L10n::PreferredFromEnvironment().empty());
  EXPECT_EQ(L10n::ChooseLanguage(L10n::PreferredFromEnvironment()), "en");
}

}  // namespace
