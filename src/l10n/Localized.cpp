/*
 * Looks up interface texts by key in two fixed tables, English and Japanese, and falls back to
 * English when the Japanese table lacks a key. A process-wide active language, "en" or "ja", lives
 * in a function-local static. SetActiveLanguage writes it, and Text reads it only when the caller
 * passes an empty language. ChooseLanguage and PreferredFromEnvironment reduce locale codes such
 * as "ja_JP.UTF-8" to one of the two languages. The QUILLANE_TEXT macro then defines one accessor
 * per key in the Localized, LocalizedMenu and RegExBuiltin namespaces, and each accessor is a call
 * to Text with "module.name" as the key.
 */
#include "l10n/Localized.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace L10n {
namespace {

// One row of a language table. Both views point into string literals, which have static storage,
// so an Entry and any text copied out of it stay valid for the whole run.
struct Entry {
  // Written as "Module.name", for example "Localized.ck1". Find's second pass compares only the
  // part after the first dot, so "ck1.description" matches "Localized.ck1.description".
  std::string_view key;
  // It may hold the placeholders "%1" and "%2", which callers fill in. ItemsNotRenamed is the only
  // function here that fills one.
  std::string_view text;
};

// English: the development language and the fallback for every key.
constexpr Entry kEnglish[] = {
    {"Localized.kRename", "Rename"},
    {"Localized.ck1", "Remove \u2013 Control Characters"},  // en dash
    {"Localized.ck2", "Remove - Beginning and Ending Spaces"},
    {"Localized.ck3", "Remove - Noncomposable Combining Characters"},
    {"Localized.ck4", "Remove - Characters with Zero Width"},
    {"Localized.ck5", "Remove - Emoji Modifiers"},
    {"Localized.ck6", "Remove - Regional Indicator Symbols"},
    {"Localized.ck7", "Replace - Garbled Shift-JIS External Characters"},
    {"Localized.ck8", "Replace - Windows Invalid Characters"},
    {"Localized.ck9", "Replace - Private Use Area (PUA)"},
    {"Localized.ck10", "Convert - Unicode Normalization (NFKC)"},
    {"Localized.ck12", "Convert - Extensions to Lower Case"},
    {"Localized.ck11", "Convert - CJK Compatibility Ideographs"},
    {"Localized.Current_Name", "Current Name"},
    {"Localized.Rename_To", "Rename To"},
    {"Localized.ck13", "Resolve - Undesirable CJK Characters"},
    {"Localized.ck14", "Replace - Number Symbols to Numbers"},
    {"Localized.ck15", "Replace  - Characters outside BMP"},                    // two spaces
    {"Localized.ck16", "Replace  - Full-width alphanumeric characters, etc."},  // two spaces
    {"Localized.ck17", "Replace - Non Shift-JIS Characters"},
    {"Localized.kReload", "Reload"},
    {"Localized.Reset_Sidebar", "Reset Sidebar"},
    {"Localized.Turn_Off_All_Targets", "Turn Off All in List"},
    {"Localized.ck18", "Replace - Non ASCII Characters"},
    {"Localized.ck19", "Replace - Spaces"},
    {"Localized.Turn_On_All_Targets", "Turn On All in List"},
    {"Localized.Change_Log", "Change Log"},
    {"Localized.Turn_Off_All_Sidebar", "Turn Off All in Sidebar"},
    {"Localized.Adjust_Position", "Adjust Position"},
    {"Localized.Show_Sidebar_Descriptions", "Show Sidebar Descriptions"},
    {"Localized.Dont_Show_Sidebar_Descriptions", "Don\u2019t Show Sidebar Descriptions"},
    {"Localized.ck20", "Remove - Spaces and hyphens before the extension"},
    {"Localized.Conflict_Exists", "Another item in this folder already has this name."},
    {"Localized.Conflict_Duplicate", "An item higher in the list takes this name first."},
    {"Localized.Could_Not_Rename", "%1 items could not be renamed"},
    {"Localized.Conflict_TooLong", "The name is too long for this volume."},
    {"Localized.Refused_Permission",
     "Permission denied: the volume is read-only or the item is locked or protected"},
    {"Localized.Refused_TooLong", "The name is too long for this volume"},
    {"Localized.Refused_NoSpace", "No space left on the volume"},
    {"Localized.Refused_FolderReplaced", "The folder was replaced after it was read"},
    {"Localized.Refused_Other", "The volume refused the rename"},
    {"Localized.kPrefsLeftAlone",
     "The settings file %1 could not be read as Quillane settings. It was left as it is, "
     "and the settings were not saved. To start with new settings, move the file aside."},
    {"Localized.Could_Not_Rename_One", "1 item could not be renamed"},
    {"Localized.Could_Not_Undo", "%1 items could not be undone"},
    {"Localized.Could_Not_Undo_One", "1 item could not be undone"},
    {"Localized.Undo_OldNameTaken", "Another item has its old name now"},
    {"Localized.Undo_Missing", "It is no longer where it was renamed"},
    {"Localized.Undo_Unreadable",
     "The record of the renaming could not be read, so nothing was undone."},
    {"Localized.Undo_StillRunning",
     "This renaming is still running, so nothing was undone. Try again when it has ended."},
    {"Localized.Journal_Unwritable",
     "The undo record cannot be written (%1), so this renaming could not be undone. "
     "Rename anyway?"},
    {"Localized.Work_Reading", "Reading the items\u2026"},
    {"Localized.Work_Renaming", "Renaming\u2026"},
    {"Localized.Work_Undoing", "Undoing the renaming\u2026"},
    {"Localized.Work_Stopping", "Stopping after the current item\u2026"},
    {"Localized.kComposedForm", "Composed (NFC) form"},
    {"Localized.kDecodedFrom", "Decoded from %1"},
    {"Localized.kUndecodable", "(unchanged: unknown encoding)"},
    {"Localized.kUndecodableNote",
     "The name is not UTF-8, and no known encoding decodes it. If you know its encoding, "
     "try quillane-cli --from-encoding."},
    {"Localized.kVersion", "Version %1"},
    {"Localized.Marker_Changed", "changed names"},
    {"Localized.Marker_Unchanged", "no change"},
    {"Localized.kRepairedFrom", "Repaired: %1 shown as %2"},
    {"Localized.kAmbiguous",
     "The name is not UTF-8, and several encodings read it: %1. If you know its encoding, "
     "choose it under Decode as in the context menu of its row."},
    {"Localized.kAmbiguousCell", "(unchanged: encoding unclear)"},
    {"Localized.kDecodeAs", "Decode as"},
    {"Localized.kLeaveAsIs", "Leave as is"},
    {"Localized.kShownAs", "%1 shown as %2"},
    {"Localized.kLeftAsIsCell", "(unchanged: left as is)"},
    {"Localized.kLeftAsIsNote",
     "The name is not UTF-8 and is left as it is, as chosen under Decode as."},
    {"LocalizedMenu.kDelete", "Delete"},
    {"LocalizedMenu.kCut", "Cut"},
    {"LocalizedMenu.kFile", "File"},
    {"LocalizedMenu.kEdit", "Edit"},
    {"LocalizedMenu.kCopy", "Copy"},
    {"LocalizedMenu.kPaste", "Paste"},
    {"LocalizedMenu.kHelp", "Help"},
    {"LocalizedMenu.kSelectAll", "Select All"},
    {"LocalizedMenu.kFileClose", "Close"},
    {"LocalizedMenu.kWindow", "Window"},
    {"LocalizedMenu.kMinimize", "Minimize"},
    {"LocalizedMenu.kZoom", "Zoom"},
    {"LocalizedMenu.kBringAllToFront", "Bring All to Front"},
    {"LocalizedMenu.kLang", "en"},
    {"LocalizedMenu.kFind", "Find..."},
    {"LocalizedMenu.kShowInFinder", "Show in File Manager"},
    {"RegExBuiltin.kAlert_Metacharacters", "Metacharacters ^ $ \\b cannot be used alone."},
    // The rules' descriptions, keyed by the label's key with ".description" added.
    // The width conversions' one is three lines, joined by the platform's line break.
    {"Localized.ck1.description", "Removes control characters."},
    {"Localized.ck2.description",
     "Removes blanks at the beginning, at the end and before the extension\u2019s dot."},
    {"Localized.ck3.description",
     "Removes combining characters that cannot be composed (such as IVS variation selectors)."},
    {"Localized.ck4.description", "Removes blanks of zero width."},
    {"Localized.ck5.description", "Removes emoji modifiers that set the skin tone."},
    {"Localized.ck6.description", "Removes the regional indicator symbols of flag emoji."},
    {"Localized.ck13.description",
     "Resolves undesirable CJK characters (CJK Radicals Supplement / Kangxi Radicals / vertical "
     "forms)."},
    {"Localized.ck11.description", "Converts CJK compatibility ideographs to unified ideographs."},
    {"Localized.ck7.description",
     "Repairs garbled Shift-JIS row 13 external characters found in files made on Windows."},
    {"Localized.ck8.description",
     "Replaces characters that Windows does not allow in names with underscores."},
    {"Localized.ck9.description",
     "Replaces characters of the Private Use Area (PUA), used for example by Windows "
     "user-defined characters, with underscores."},
    {"Localized.ck14.description",
     "Replaces number symbols (circled, parenthesized, Roman numerals, etc.) with ordinary "
     "digits, with underscores around them."},
    {"Localized.ck16.description",
     "Letters and digits: full-width \u2192 ASCII\nUnderscore: full-width \u2192 ASCII\nKana: "
     "half-width \u2192 full-width"},
    {"Localized.ck12.description", "Makes extensions lower case. Also turns jpeg into jpg."},
    {"Localized.ck19.description", "Replaces blanks with underscores."},
    {"Localized.ck20.description", "Removes blanks and hyphens right before the extension."},
    {"Localized.ck10.description", "Applies the Unicode normalization NFKC."},
    {"Localized.ck15.description",
     "Replaces characters outside the Unicode BMP (U+10000 and above) with underscores."},
    {"Localized.ck17.description",
     "Replaces characters that Shift-JIS cannot hold with underscores."},
    {"Localized.ck18.description", "Replaces non-ASCII characters with underscores."},
};

// Japanese, in the words of Japanese Linux desktops (GNOME, KDE) and of
// Qt's own Japanese translation.
constexpr Entry kJapanese[] = {
    {"Localized.kRename", "名前を変更"},
    {"Localized.ck1", "削除 - 制御文字"},
    {"Localized.ck2", "削除 - 先頭と末尾の空白"},
    {"Localized.ck3", "削除 - 合成できない結合文字"},
    {"Localized.ck4", "削除 - 幅のない文字"},
    {"Localized.ck5", "削除 - 絵文字の修飾子"},
    {"Localized.ck6", "削除 - 地域指示記号"},
    {"Localized.ck7", "置換 - 文字化けしたShift-JIS外字"},
    {"Localized.ck8", "置換 - Windowsで使用できない文字"},
    {"Localized.ck9", "置換 - 私用領域（PUA）"},
    {"Localized.ck10", "変換 - Unicode正規化（NFKC）"},
    {"Localized.ck12", "変換 - 拡張子を小文字に"},
    {"Localized.ck11", "変換 - CJK互換漢字"},
    {"Localized.Current_Name", "現在の名前"},
    {"Localized.Rename_To", "変更後の名前"},
    {"Localized.ck13", "解決 - 望ましくないCJK文字"},
    {"Localized.ck14", "置換 - 数字記号を数字に"},
    {"Localized.ck15", "置換 - BMP外の文字"},
    {"Localized.ck16", "置換 - 全角英数字など"},
    {"Localized.ck17", "置換 - Shift-JISにない文字"},
    {"Localized.kReload", "再読み込み"},
    {"Localized.Reset_Sidebar", "サイドバーをリセット"},
    {"Localized.Turn_Off_All_Targets", "リストをすべてオフ"},
    {"Localized.ck18", "置換 - ASCII以外の文字"},
    {"Localized.ck19", "置換 - 空白"},
    {"Localized.Turn_On_All_Targets", "リストをすべてオン"},
    {"Localized.Change_Log", "変更履歴"},
    {"Localized.Turn_Off_All_Sidebar", "サイドバーをすべてオフ"},
    {"Localized.Adjust_Position", "位置を調整"},
    {"Localized.Show_Sidebar_Descriptions", "サイドバーの説明を表示"},
    {"Localized.Dont_Show_Sidebar_Descriptions", "サイドバーの説明を非表示"},
    {"Localized.ck20", "削除 - 拡張子の前の空白とハイフン"},
    {"Localized.Conflict_Exists", "このフォルダーには同じ名前の項目がすでにあります。"},
    {"Localized.Conflict_Duplicate", "リストで上にある項目が先にこの名前になります。"},
    {"Localized.Could_Not_Rename", "%1 項目の名前を変更できませんでした"},
    {"Localized.Conflict_TooLong", "名前がこのボリュームには長すぎます。"},
    {"Localized.Refused_Permission",
     "アクセス権がありません（読み取り専用のボリューム、またはロックされた項目）"},
    {"Localized.Refused_TooLong", "名前がこのボリュームには長すぎます"},
    {"Localized.Refused_NoSpace", "ボリュームに空き領域がありません"},
    {"Localized.Refused_FolderReplaced", "読み込んだ後でフォルダーが置き換えられました"},
    {"Localized.Refused_Other", "ボリュームが名前の変更を拒否しました"},
    {"Localized.kComposedForm", "合成済み（NFC）の形"},
    {"Localized.kDecodedFrom", "%1からデコード"},
    {"Localized.kPrefsLeftAlone",
     "設定ファイル %1 はQuillaneの設定として読めませんでした。ファイルはそのままにしてあり、"
     "設定は保存されていません。新しい設定で始めるには、このファイルを別の場所に移してください。"},
    {"Localized.Could_Not_Rename_One", "1 項目の名前を変更できませんでした"},
    {"Localized.Could_Not_Undo", "%1 項目を元に戻せませんでした"},
    {"Localized.Could_Not_Undo_One", "1 項目を元に戻せませんでした"},
    {"Localized.Undo_OldNameTaken", "元の名前はほかの項目が使っています"},
    {"Localized.Undo_Missing", "名前を変更した場所にありません"},
    {"Localized.Undo_Unreadable",
     "名前の変更の記録を読み込めなかったため、何も元に戻していません。"},
    {"Localized.Undo_StillRunning",
     "この名前の変更はまだ実行中のため、何も元に戻していません。"
     "終わってからもう一度試してください。"},
    {"Localized.Journal_Unwritable",
     "元に戻すための記録を書き込めないため（%1）、この名前の変更は元に戻せません。"
     "名前を変更しますか？"},
    {"Localized.Work_Reading", "項目を読み込んでいます\u2026"},
    {"Localized.Work_Renaming", "名前を変更しています\u2026"},
    {"Localized.Work_Undoing", "名前の変更を元に戻しています\u2026"},
    {"Localized.Work_Stopping", "現在の項目が終わりしだい中止します\u2026"},
    {"Localized.kUndecodable", "（変更なし：文字コード不明）"},
    {"Localized.kUndecodableNote",
     "名前がUTF-8ではなく、既知の文字コードでも読めません。文字コードが分かる場合は "
     "quillane-cli の --from-encoding を試してください。"},
    {"Localized.kVersion", "バージョン %1"},
    {"Localized.Marker_Changed", "名前の変更あり"},
    {"Localized.Marker_Unchanged", "変更なし"},
    {"Localized.kRepairedFrom", "修復: %2として表示された%1"},
    {"Localized.kAmbiguous",
     "名前がUTF-8ではなく、複数の文字コードで読めます: %1。文字コードが分かる場合は、"
     "行のコンテキストメニューの「文字コードを指定してデコード」で選んでください。"},
    {"Localized.kAmbiguousCell", "（変更なし：文字コード不確定）"},
    {"Localized.kDecodeAs", "文字コードを指定してデコード"},
    {"Localized.kLeaveAsIs", "そのままにする"},
    {"Localized.kShownAs", "%2として表示された%1"},
    {"Localized.kLeftAsIsCell", "（変更なし：そのまま）"},
    {"Localized.kLeftAsIsNote",
     "名前はUTF-"
     "8ではありませんが、「文字コードを指定してデコード」での選択どおり、そのままにしてあります。"},
    {"LocalizedMenu.kDelete", "削除"},
    {"LocalizedMenu.kCut", "切り取り"},
    {"LocalizedMenu.kFile", "ファイル"},
    {"LocalizedMenu.kEdit", "編集"},
    {"LocalizedMenu.kCopy", "コピー"},
    {"LocalizedMenu.kPaste", "貼り付け"},
    {"LocalizedMenu.kHelp", "ヘルプ"},
    {"LocalizedMenu.kSelectAll", "すべてを選択"},
    {"LocalizedMenu.kFileClose", "閉じる"},
    {"LocalizedMenu.kWindow", "ウィンドウ"},
    {"LocalizedMenu.kMinimize", "最小化"},
    {"LocalizedMenu.kZoom", "最大化"},
    {"LocalizedMenu.kBringAllToFront", "すべてを前面に表示"},
    {"LocalizedMenu.kLang", "ja"},
    {"LocalizedMenu.kFind", "検索..."},
    {"LocalizedMenu.kShowInFinder", "ファイルマネージャーで表示"},
    {"RegExBuiltin.kAlert_Metacharacters", "メタ文字 ^ $ \\b は単独では使用できません。"},
    {"Localized.ck1.description", "制御文字を削除します。"},
    {"Localized.ck2.description", "先頭、末尾、拡張子のドット前の空白文字を削除します。"},
    {"Localized.ck3.description", "合成できない結合文字（IVSの異体字タグなど）を削除します。"},
    {"Localized.ck4.description", "幅がゼロの空白文字を削除します。"},
    {"Localized.ck5.description", "肌色を指定する絵文字モディファイアを削除します。"},
    {"Localized.ck6.description", "国旗絵文字の地域指定文字を削除します。"},
    {"Localized.ck13.description",
     "望ましくないCJK文字（CJK部首補助／康煕部首／縦組用約物）を解決します。"},
    {"Localized.ck11.description", "互換漢字を統合漢字に変換します。"},
    {"Localized.ck7.description",
     "Windowsで作られたファイルに見られるShift-JISの13区外字化けを直します。"},
    {"Localized.ck8.description", "Windowsで名称に使用できない文字をアンダースコアに置換します。"},
    {"Localized.ck9.description",
     "Windowsのユーザー定義外字などに使用されるPUA領域の文字をアンダースコアに置換します。"},
    {"Localized.ck14.description",
     "数字記号（丸数字／括弧数字／ローマ数字など）を普通の数字に置換します。"
     "前後にアンダースコアも付けます。"},
    {"Localized.ck16.description", "英数字：全角→欧字\nアンダースコア：全角→欧字\n仮名 半角→全角"},
    {"Localized.ck12.description", "拡張子を小文字にします。ついでに jpeg を jpg にします。"},
    {"Localized.ck19.description", "空白文字をアンダースコアに置換します。"},
    {"Localized.ck20.description", "拡張子直前の空白文字とハイフン類を削除します。"},
    {"Localized.ck10.description", "Unicode正規化のNFKCを適用します。"},
    {"Localized.ck15.description",
     "UnicodeのBMP領域外（U+10000以降）をアンダースコアに置換します。"},
    {"Localized.ck17.description", "非シフトJIS文字をアンダースコアに置換します。"},
    {"Localized.ck18.description", "非ASCII文字をアンダースコアに置換します。"},
};

// The active language is created on first use with "en". Every path that writes it goes through
// SetActiveLanguage, which stores only "en" or "ja", so comparing it with "ja" is enough to tell
// the two apart.
std::string& Active() {
  static std::string active = "en";
  return active;
}

// "ja_JP.UTF-8", "ja-JP", "JA" -> "ja"; the language part only, lower case.
std::string LanguagePart(std::string_view code) {
  // The code is cut at the first of "_", "-", "." or "@". When none is present, find_first_of
  // gives npos and substr keeps the whole text. For example, "ja_JP.UTF-8" has its cut at 2 and
  // gives "ja", "JA" is kept whole and becomes "ja", and "" stays "".
  const std::size_t end = code.find_first_of("_-.@");
  std::string part(code.substr(0, end));
  // Each byte is lower-cased as an unsigned char, so bytes above 0x7F never reach std::tolower as
  // negative values.
  std::transform(part.begin(), part.end(), part.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return part;
}

// An empty lang means "use the active language". Otherwise only the language part decides, so
// "ja-JP", "JA" and "ja@x" count as Japanese, while "jp" and "jpn" do not.
bool IsJapanese(std::string_view lang) {
  if (lang.empty()) return Active() == "ja";
  return LanguagePart(lang) == "ja";
}

// The full key, or else the name alone ("ck1", "ck1.description").
template <std::size_t N>
const Entry* Find(const Entry (&table)[N], std::string_view key) {
  // The first pass compares full keys. An exact key therefore always wins over an entry whose
  // short name happens to equal it.
  for (const Entry& e : table) {
    if (e.key == key) return &e;
  }
  // The second pass compares short names, where the short name is the part after the first dot.
  // When two modules share a short name, the entry that comes first in the table wins. A key
  // without a dot would give npos + 1 == 0 here and be compared whole.
  for (const Entry& e : table) {
    if (e.key.substr(e.key.find('.') + 1) == key) return &e;
  }
  // Neither pass matched. Text then tries the English table or returns an empty string.
  return nullptr;
}

}  // namespace

// Returns a reference to the static itself, so the caller sees any later SetActiveLanguage without
// calling again.
const std::string& ActiveLanguage() {
  return Active();
}
// An empty code is read as "en" before it reaches IsJapanese. This keeps IsJapanese("") from
// reading the old active value, so SetActiveLanguage("") always selects English. Any other code
// that is not Japanese, such as "fr_FR", also selects English.
void SetActiveLanguage(std::string_view code) {
  Active() = IsJapanese(code.empty() ? "en" : code) ? "ja" : "en";
}

// The first preferred code whose language part is "en" or "ja" wins, and codes such as "fr_FR",
// "C" or "POSIX" are skipped. For example, {"fr_FR", "ja_JP.UTF-8", "en"} gives "ja". An empty
// list, or a list with neither language, gives "en".
std::string ChooseLanguage(const std::vector<std::string>& preferred) {
  for (const std::string& code : preferred) {
    const std::string part = LanguagePart(code);
    if (part == "en" || part == "ja") return part;
  }
  return "en";
}

// Builds the codes in priority order: first the colon-separated items of LANGUAGE, then at most
// one locale variable. The caller is expected to hand the result to ChooseLanguage.
std::vector<std::string> PreferredFromEnvironment() {
  std::vector<std::string> result;
  // A LANGUAGE that is set but empty adds nothing, because the loop does not run for an empty
  // list.
  if (const char* language = std::getenv("LANGUAGE")) {
    std::string_view list(language);
    while (!list.empty()) {
      const std::size_t colon = list.find(':');
      std::string_view item = list.substr(0, colon);
      // Empty items, as in "ja::en" or a leading ":", are dropped rather than kept as empty codes.
      if (!item.empty()) result.emplace_back(item);
      // Without a colon this was the last item. A trailing colon, as in "ja:", leaves an empty
      // list, and the while condition ends the loop.
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  }
  // Only the locale that actually governs messages counts: LC_ALL overrides
  // LC_MESSAGES, which overrides LANG.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // A variable that is set to an empty string counts as unset, and the search moves on to the
    // next name.
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      result.emplace_back(value);
      break;
    }
  }
  return result;
}

// The Japanese table is searched only when lang, or the active language if lang is empty, resolves
// to Japanese. A key missing there falls through to the English table. A key found in neither
// table gives an empty string, never an error.
std::string Text(std::string_view key, std::string_view lang) {
  if (IsJapanese(lang)) {
    if (const Entry* e = Find(kJapanese, key)) return std::string(e->text);
  }
  if (const Entry* e = Find(kEnglish, key)) return std::string(e->text);
  return std::string();
}

// Builds the description key from the label's short key. For example, "ck16" becomes
// "Localized.ck16.description".
std::string RuleDescriptionKey(std::string_view labelKey) {
  return "Localized." + std::string(labelKey) + ".description";
}

// Uses the same language resolution and English fallback as Text. The "ck16" description holds
// '\n' between its three lines, in both languages.
std::string RuleDescription(std::string_view labelKey, std::string_view lang) {
  return Text(RuleDescriptionKey(labelKey), lang);
}

// Returns the keys of exactly one table, in table order, with duplicates kept. Unlike Text, an
// empty lang does not read the active language: LanguagePart("") is "", so the English keys are
// returned.
std::vector<std::string> TableKeys(std::string_view lang) {
  std::vector<std::string> keys;
  // Only the language part is compared, so "ja_JP" gives the Japanese keys and any other code
  // gives the English ones.
  if (LanguagePart(lang) == "ja") {
    for (const Entry& e : kJapanese) keys.emplace_back(e.key);
  } else {
    for (const Entry& e : kEnglish) keys.emplace_back(e.key);
  }
  return keys;
}

// The language comes from the table itself: LocalizedMenu::kLang yields "ja" only from the
// Japanese table. This applies Text's resolution, including following the active language when
// lang is empty.
std::string AboutText(std::string_view appName, std::string_view lang) {
  if (LocalizedMenu::kLang(lang) == "ja") return std::string(appName) + " について";
  return "About " + std::string(appName);
}

}  // namespace L10n

// Stringizes both arguments into the lookup key. For example, QUILLANE_TEXT(Localized, kRename)
// defines Localized::kRename(lang), which returns Text("Localized.kRename", lang). The pair must
// match a table key exactly, or the accessor falls back to the short-name search and may return
// "".
#define QUILLANE_TEXT(module, name)             \
  std::string name(std::string_view lang) {     \
    return L10n::Text(#module "." #name, lang); \
  }

namespace Localized {
// Defines one accessor per key in namespace Localized. The order of these lines has no effect on
// lookup.
QUILLANE_TEXT(Localized, kRename)
QUILLANE_TEXT(Localized, Current_Name)
QUILLANE_TEXT(Localized, Rename_To)
QUILLANE_TEXT(Localized, kReload)
QUILLANE_TEXT(Localized, Reset_Sidebar)
QUILLANE_TEXT(Localized, Turn_Off_All_Targets)
QUILLANE_TEXT(Localized, Turn_On_All_Targets)
QUILLANE_TEXT(Localized, Change_Log)
QUILLANE_TEXT(Localized, Turn_Off_All_Sidebar)
QUILLANE_TEXT(Localized, Adjust_Position)
QUILLANE_TEXT(Localized, Show_Sidebar_Descriptions)
QUILLANE_TEXT(Localized, Dont_Show_Sidebar_Descriptions)
QUILLANE_TEXT(Localized, Conflict_Exists)
QUILLANE_TEXT(Localized, Conflict_Duplicate)
QUILLANE_TEXT(Localized, Conflict_TooLong)
QUILLANE_TEXT(Localized, Could_Not_Rename)
QUILLANE_TEXT(Localized, Refused_Permission)
QUILLANE_TEXT(Localized, Refused_TooLong)
QUILLANE_TEXT(Localized, Refused_NoSpace)
QUILLANE_TEXT(Localized, Refused_FolderReplaced)
QUILLANE_TEXT(Localized, Refused_Other)
QUILLANE_TEXT(Localized, kComposedForm)
QUILLANE_TEXT(Localized, kDecodedFrom)
QUILLANE_TEXT(Localized, kUndecodable)
QUILLANE_TEXT(Localized, kPrefsLeftAlone)
QUILLANE_TEXT(Localized, Could_Not_Rename_One)
QUILLANE_TEXT(Localized, Could_Not_Undo)
QUILLANE_TEXT(Localized, Could_Not_Undo_One)
QUILLANE_TEXT(Localized, Undo_OldNameTaken)
QUILLANE_TEXT(Localized, Undo_Missing)
QUILLANE_TEXT(Localized, Undo_Unreadable)
QUILLANE_TEXT(Localized, Undo_StillRunning)
QUILLANE_TEXT(Localized, Journal_Unwritable)
QUILLANE_TEXT(Localized, Work_Reading)
QUILLANE_TEXT(Localized, Work_Renaming)
QUILLANE_TEXT(Localized, Work_Undoing)
QUILLANE_TEXT(Localized, Work_Stopping)
QUILLANE_TEXT(Localized, kUndecodableNote)
QUILLANE_TEXT(Localized, kVersion)
QUILLANE_TEXT(Localized, Marker_Changed)
QUILLANE_TEXT(Localized, Marker_Unchanged)

std::string ItemsNotRenamed(std::size_t count, std::string_view lang) {
  // Japanese counts without a plural; English says "1 item", never "1 items".
  if (count == 1) return Could_Not_Rename_One(lang);
  // The plural text is taken for every count other than 1, including 0, which gives "0 items could
  // not be renamed".
  std::string text = Could_Not_Rename(lang);
  // Only the first "%1" is replaced. If a translation lacked it, the text would be returned
  // without the number.
  const std::size_t at = text.find("%1");
  // For example, count 3 replaces the two characters "%1" with "3", which gives "3 items could not
  // be renamed" in English and "3 項目の名前を変更できませんでした" in Japanese.
  if (at != std::string::npos) text.replace(at, 2, std::to_string(count));
  return text;
}
// kRepairedFrom and kShownAs hold both "%1" and "%2". The Japanese texts put "%2" before "%1", so
// callers must fill each placeholder by its number, not by its position in the text.
QUILLANE_TEXT(Localized, kRepairedFrom)
QUILLANE_TEXT(Localized, kAmbiguous)
QUILLANE_TEXT(Localized, kAmbiguousCell)
QUILLANE_TEXT(Localized, kDecodeAs)
QUILLANE_TEXT(Localized, kLeaveAsIs)
QUILLANE_TEXT(Localized, kShownAs)
QUILLANE_TEXT(Localized, kLeftAsIsCell)
QUILLANE_TEXT(Localized, kLeftAsIsNote)
}  // namespace Localized

namespace LocalizedMenu {
// These are the menu accessors. kLang returns the table's own language code, "en" or "ja", and
// AboutText relies on it.
QUILLANE_TEXT(LocalizedMenu, kDelete)
QUILLANE_TEXT(LocalizedMenu, kCut)
QUILLANE_TEXT(LocalizedMenu, kFile)
QUILLANE_TEXT(LocalizedMenu, kEdit)
QUILLANE_TEXT(LocalizedMenu, kCopy)
QUILLANE_TEXT(LocalizedMenu, kPaste)
QUILLANE_TEXT(LocalizedMenu, kHelp)
QUILLANE_TEXT(LocalizedMenu, kSelectAll)
QUILLANE_TEXT(LocalizedMenu, kFileClose)
QUILLANE_TEXT(LocalizedMenu, kWindow)
QUILLANE_TEXT(LocalizedMenu, kMinimize)
QUILLANE_TEXT(LocalizedMenu, kZoom)
QUILLANE_TEXT(LocalizedMenu, kBringAllToFront)
QUILLANE_TEXT(LocalizedMenu, kLang)
QUILLANE_TEXT(LocalizedMenu, kFind)
QUILLANE_TEXT(LocalizedMenu, kShowInFinder)
}  // namespace LocalizedMenu

namespace RegExBuiltin {
// The stored text holds a single backslash before "b", because the literal escapes it as "\\b".
QUILLANE_TEXT(RegExBuiltin, kAlert_Metacharacters)
}  // namespace RegExBuiltin

#undef QUILLANE_TEXT
