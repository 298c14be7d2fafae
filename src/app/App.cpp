#include "app/App.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <exception>
#include <iostream>

#include "app/DropTimer.h"
#include "engine/Alert.h"
#include "l10n/Localized.h"
#include "menus/MainMenuBar.h"
#include "platform/Platform.h"
#include "prefs/Preferences.h"
#include "windows/ChangeLogWindow.h"
#include "windows/MainWindow.h"
#include "windows/WindowPlacement.h"

namespace {
App* g_app = nullptr;

void ShowNoticeBox(const QString& text) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Quillane"), text, QMessageBox::Ok);
  box.setObjectName(QStringLiteral("QuitNotice"));
  box.exec();
}

App::Notice& QuitNotice() {
  static App::Notice notice = ShowNoticeBox;
  return notice;
}
}  // namespace

App::Notice App::SetQuitNotice(Notice notice) {
  Notice previous = std::move(QuitNotice());
  QuitNotice() = notice ? std::move(notice) : Notice(ShowNoticeBox);
  return previous;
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
  WindowPlacement::DisableAutoTabbing();
  WindowPlacement::AddWindowsMenu();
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
  ++preferenceWrites_;
  SavePreferences();
}

void App::SavePreferences() {
  // Quitting without the main window's own close still keeps its bounds and checks.
  if (MainWindow* window = MainWindow::Instance()) window->StoreSettingsOnce();
  try {
    Preferences::Save();  // a failed write stays silent
  } catch (const std::exception&) {
  }
  // Not ours to overwrite (a link to the user's notes, a FIFO): kept, and
  // the user learns why the settings did not stick.
  const std::string leftAlone = Preferences::FileLeftAlone();
  if (leftAlone.empty()) return;
  std::cerr << "quillane: " << leftAlone
            << ": cannot be read as preferences; left as it is, settings not saved\n";
  std::cerr.flush();
  QuitNotice()(QString::fromStdString(Localized::kPrefsLeftAlone())
                   .arg(QString::fromLocal8Bit(leftAlone.data(), qsizetype(leftAlone.size()))));
}

void App::localizeAboutMenu() {
  // The product's name: on Linux the executable's name is in lower case.
  MainMenuBar::SetAboutText(
      MainMenuBar::AboutTextFor(QStringLiteral("Quillane"), LocalizedMenu::kLang()));
}

bool App::LoadQtTranslation(std::string_view lang) {
  // One translator for Qt's own texts (OK, Cancel, Show Details…, the text
  // fields' menu), replaced when the language changes.
  static QTranslator* installed = nullptr;
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
  }
  if (L10n::ChooseLanguage({std::string(lang)}) != "ja") return false;
  auto* translator = new QTranslator();
  if (!translator->load(QStringLiteral("qtbase_ja"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;  // Qt's texts stay English (qt6-translations-l10n missing)
  }
  QCoreApplication::installTranslator(translator);
  installed = translator;
  return true;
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
