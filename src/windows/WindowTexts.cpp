/*
 * Returns the user-facing texts of the main window, each in Japanese when the menu language is
 * "ja" and in English otherwise.
 */
#include "windows/WindowTexts.h"

#include "l10n/Localized.h"

namespace WindowTexts {

namespace {

QString Pick(const char* english, const char* japanese) {
  // Any language code other than "ja" gets the English text; both literals are UTF-8 bytes.
  return QString::fromUtf8(LocalizedMenu::kLang() == "ja" ? japanese : english);
}

}  // namespace

QString TargetListName() {
  return Pick("Files and folders to rename", "名称を変更するファイルとフォルダ");
}

QString SidebarName() {
  return Pick("Rules", "ルール");
}

QString SettingsName() {
  return Pick("Settings", "設定");
}

QString NoFileManager() {
  return Pick("No file manager answered, so the item cannot be shown.",
              "ファイルマネージャが応答しないため、項目を表示できません。");
}

}  // namespace WindowTexts
