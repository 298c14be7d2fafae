// Texts of the main window that only assistive technology, tooltips and one
// failure message show, in the interface language ("en" or "ja").
#pragma once

#include <QString>

namespace WindowTexts {

// Accessible names of the controls.
QString TargetListName();
QString SidebarName();
// The gear: its tooltip and accessible name.
QString SettingsName();
// Shown when no file manager could show an item.
QString NoFileManager();

}  // namespace WindowTexts
