#include "app/App.h"

#include <QFileInfo>
#include <QMessageBox>
#include <exception>

#include "app/DropTimer.h"
#include "engine/Alert.h"
#include "l10n/Localized.h"
#include "menus/MainMenuBar.h"
#include "platform/Platform.h"
#include "prefs/Preferences.h"
#include "windows/ChangeLogWindow.h"
#include "windows/Window1.h"
#include "windows/WindowEx.h"

namespace {
App* g_app = nullptr;
}

App::App(int& argc, char** argv) : QApplication(argc, argv) {
  g_app = this;
  // The preference store finds its folder by the XDG rules itself (shared with
  // the GUI-free build) and asks the desktop for the keys held.
  Preferences::SetKeyStateProvider([](Preferences::ModifierKey key) {
    const Qt::KeyboardModifiers held = Platform::KeyboardState();
    return key == Preferences::ModifierKey::Option ? bool(held & Qt::AltModifier)
                                                   : bool(held & Qt::ControlModifier);
  });
  Preferences::SetExecutableName(
      Platform::QStringToPath(QFileInfo(applicationFilePath()).fileName()));
  MainMenuBar::SetApplicationHandler(this);
  connect(this, &QCoreApplication::aboutToQuit, this, &App::Closing);
}

App::~App() {
  if (MainMenuBar::ApplicationHandler() == this) MainMenuBar::SetApplicationHandler(nullptr);
  if (g_app == this) g_app = nullptr;
}

App* App::Instance() {
  return g_app;
}

void App::Opening() {
  // Read before any window draws (on macOS it runs sw_vers).
  Platform::SystemVersion();
  t = new DropTimer(this);
  WindowEx::DisableAutoTabbing();
  WindowEx::AddWindowsMenu();
  // The application ends when its last window closes.
  setQuitOnLastWindowClosed(true);
  localizeAboutMenu();
  // A preference folder that cannot be made or a file that cannot be read
  // must not end the program before its window opens: start from defaults.
  try {
    Preferences::Raed();
  } catch (const std::exception&) {
    Preferences::SetDefault();
  }
}

void App::DocumentOpened(const std::string& path) {
  if (!t) return;
  t->stop();
  DropItems.push_back(path);
  // Every item pushes the firing back: the batch goes in 100 ms after the last.
  t->start();
}

void App::Closing() {
  if (preferenceWrites_ > 0) return;
  // Quitting without the main window's own close still keeps its bounds and checks.
  if (Window1* window = Window1::Instance()) window->StoreSettingsOnce();
  try {
    Preferences::Save();  // a failed write stays silent
  } catch (const std::exception&) {
  }
  ++preferenceWrites_;
}

void App::localizeAboutMenu() {
  const QString name = QFileInfo(applicationFilePath()).fileName();
  MainMenuBar::SetAboutText(MainMenuBar::AboutTextFor(name, LocalizedMenu::kLang()));
}

void App::InstallAlertHook() {
  Alert::SetHook([](const std::string& text) {
    QMessageBox box;
    box.setIcon(QMessageBox::NoIcon);
    box.setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
  });
}

bool App::_AppAbout_Action() {
  MainMenuBar::ShowStandardAboutPanel(activeWindow());
  return true;
}

bool App::_HelpChangeLog_Action() {
  ChangeLogWindow::ShowChangeLog();
  return true;
}

bool App::HasMenuHandler(const QString& itemName) const {
  return itemName == QLatin1String("AppAbout") || itemName == QLatin1String("HelpChangeLog");
}

bool App::MenuItemEnabled(const QString& itemName) const {
  return HasMenuHandler(itemName);
}

bool App::HandleMenuItem(const QString& itemName) {
  if (itemName == QLatin1String("AppAbout")) return _AppAbout_Action();
  if (itemName == QLatin1String("HelpChangeLog")) return _HelpChangeLog_Action();
  return false;
}
