// Interface texts by key, in English (the default) or Japanese. Every text is
// an operation named after its key; the optional language code picks a table
// ("en", "ja"; a locale form such as "ja_JP" works too); without one the
// active language is used. A key missing from the Japanese table falls back
// to its English text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace L10n {

// "en" or "ja". English until the front end sets the language at start-up,
// typically SetActiveLanguage(ChooseLanguage(PreferredFromEnvironment())).
const std::string& ActiveLanguage();
void SetActiveLanguage(std::string_view code);

// The first preferred language that is English or Japanese wins; none of them
// means English. Entries may be plain codes or locale forms: "ja", "ja-JP",
// "ja_JP.UTF-8", "en_US@euro". Returns "en" or "ja".
std::string ChooseLanguage(const std::vector<std::string>& preferred);

// The user's preferred languages from the environment: the entries of
// LANGUAGE (a colon list) first, then the locale that decides messages, i.e.
// the first non-empty one of LC_ALL, LC_MESSAGES and LANG.
std::vector<std::string> PreferredFromEnvironment();

// The text for a key, either the full key ("Localized.ck1") or the text's
// name alone ("ck1", "ck1.description", "kRename", "kLang"). An unknown key gives "".
std::string Text(std::string_view key, std::string_view lang = {});

// A rule's description, found by its label key (the catalogue's labelKey,
// "ck1"): the key is the label's with ".description" added,
// "Localized.ck1.description". Empty for an unknown rule.
std::string RuleDescriptionKey(std::string_view labelKey);
std::string RuleDescription(std::string_view labelKey, std::string_view lang = {});

// Full keys held by a language's table, in declaration order ("en" or "ja").
std::vector<std::string> TableKeys(std::string_view lang);

// The about item: "About <name>" in English, "<name> について" in Japanese.
std::string AboutText(std::string_view appName, std::string_view lang = {});

}  // namespace L10n

namespace Localized {
std::string kRename(std::string_view lang = {});
std::string Current_Name(std::string_view lang = {});
std::string Rename_To(std::string_view lang = {});
std::string kReload(std::string_view lang = {});
std::string Reset_Sidebar(std::string_view lang = {});
std::string Turn_Off_All_Targets(std::string_view lang = {});
std::string Turn_On_All_Targets(std::string_view lang = {});
std::string Change_Log(std::string_view lang = {});
std::string Turn_Off_All_Sidebar(std::string_view lang = {});
std::string Adjust_Position(std::string_view lang = {});
std::string Show_Sidebar_Descriptions(std::string_view lang = {});
std::string Dont_Show_Sidebar_Descriptions(std::string_view lang = {});
std::string Conflict_Exists(std::string_view lang = {});
std::string Conflict_Duplicate(std::string_view lang = {});
std::string Conflict_TooLong(std::string_view lang = {});
std::string Could_Not_Rename(std::string_view lang = {});
std::string Refused_Permission(std::string_view lang = {});
std::string Refused_TooLong(std::string_view lang = {});
std::string Refused_NoSpace(std::string_view lang = {});
std::string Refused_FolderReplaced(std::string_view lang = {});
std::string Refused_Other(std::string_view lang = {});
// Why a proposal changes a name: "%1" is the encoding's name.
std::string kComposedForm(std::string_view lang = {});
std::string kDecodedFrom(std::string_view lang = {});
// The proposed-name cell of a name that no encoding decodes (short, it
// fills a column), and the tooltip that says why and what to try.
std::string kUndecodable(std::string_view lang = {});
// The preference file could not be read as settings and was kept; %1 is its path.
std::string kPrefsLeftAlone(std::string_view lang = {});
// After a rename run and an undo: "%1" is a count of items, never one.
std::string Could_Not_Rename_One(std::string_view lang = {});
std::string Could_Not_Undo(std::string_view lang = {});
std::string Could_Not_Undo_One(std::string_view lang = {});
// Why an item of a run could not be undone.
std::string Undo_OldNameTaken(std::string_view lang = {});
std::string Undo_Missing(std::string_view lang = {});
std::string Undo_Unreadable(std::string_view lang = {});
std::string Undo_StillRunning(std::string_view lang = {});
// Asked once when no undo journal can be written; "%1" is why.
std::string Journal_Unwritable(std::string_view lang = {});
// What the progress of the window's file-system work says.
std::string Work_Reading(std::string_view lang = {});
std::string Work_Renaming(std::string_view lang = {});
std::string Work_Undoing(std::string_view lang = {});
std::string Work_Stopping(std::string_view lang = {});
std::string kUndecodableNote(std::string_view lang = {});
// The About box's version line: "%1" is the version.
std::string kVersion(std::string_view lang = {});
// What a rule's marker says to assistive technology: the rule changed names
// in the latest simulation, or it did not.
std::string Marker_Changed(std::string_view lang = {});
std::string Marker_Unchanged(std::string_view lang = {});
// "1 item could not be renamed", "3 items could not be renamed".
std::string ItemsNotRenamed(std::size_t count, std::string_view lang = {});
// "%1" is the source encoding, "%2" the one it was shown in.
std::string kRepairedFrom(std::string_view lang = {});
// "%1" lists the candidate encodings.
std::string kAmbiguous(std::string_view lang = {});
// The proposed-name cell of an ambiguous name (short, it fills a column).
std::string kAmbiguousCell(std::string_view lang = {});
// The list's context menu: the submenu of encodings a name may be read in,
// and its item that neither decodes nor repairs the name.
std::string kDecodeAs(std::string_view lang = {});
std::string kLeaveAsIs(std::string_view lang = {});
// A way to repair a mojibake name: "%1" the source encoding, "%2" the one it
// was shown in.
std::string kShownAs(std::string_view lang = {});
// The proposed-name cell and tooltip of a name that is not UTF-8, left as it
// is by the user's choice.
std::string kLeftAsIsCell(std::string_view lang = {});
std::string kLeftAsIsNote(std::string_view lang = {});
}  // namespace Localized

namespace LocalizedMenu {
std::string kDelete(std::string_view lang = {});
std::string kCut(std::string_view lang = {});
std::string kFile(std::string_view lang = {});
std::string kEdit(std::string_view lang = {});
std::string kCopy(std::string_view lang = {});
std::string kPaste(std::string_view lang = {});
std::string kHelp(std::string_view lang = {});
std::string kSelectAll(std::string_view lang = {});
std::string kFileClose(std::string_view lang = {});
std::string kWindow(std::string_view lang = {});
std::string kMinimize(std::string_view lang = {});
std::string kZoom(std::string_view lang = {});
std::string kBringAllToFront(std::string_view lang = {});
// "en" or "ja": the language of the active localization; never shown.
std::string kLang(std::string_view lang = {});
std::string kFind(std::string_view lang = {});
std::string kShowInFinder(std::string_view lang = {});
}  // namespace LocalizedMenu

namespace RegExBuiltin {
std::string kAlert_Metacharacters(std::string_view lang = {});
}  // namespace RegExBuiltin
