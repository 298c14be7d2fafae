// The application object: start-up in a fixed order, the open-documents
// queue with its timer, and the one write of the preference file when the
// application quits.
#pragma once

#include <QApplication>
#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "menus/MenuHandler.h"

class DropTimer;

class App : public QApplication, public MenuHandler {
  Q_OBJECT
 public:
  App(int& argc, char** argv);
  ~App() override;

  // The one application object, or null.
  static App* Instance();

  // Items the system asked the application to open that the target list has
  // not taken in yet (native path bytes).
  std::vector<std::string> DropItems;
  DropTimer* t = nullptr;

  // Runs once, before the main window is created.
  void Opening();
  // One item of an open-documents request: queued, and taken in 100 ms after
  // the last item.
  void DocumentOpened(const std::string& path);
  // Writes the preference file; runs once, when the application quits. A
  // preference file that could not be read as preferences is left as it is
  // and said so once: a line on standard error and the quit notice.
  void Closing();
  // What Closing does once: stores the window's settings, writes the file,
  // and tells about a file left alone.
  void SavePreferences();

  // While `hold` answers true the queued items wait another period: a later
  // launch is handing its paths over (OpenDocuments::Server::Receiving).
  void SetIntakeHold(std::function<bool()> hold) { intakeHold_ = std::move(hold); }
  bool IntakeHeld() const { return intakeHold_ && intakeHold_(); }

  // Shows a message while the application quits; the default is a modal
  // message box. Returns the previous one; an empty function restores it.
  using Notice = std::function<void(const QString& text)>;
  static Notice SetQuitNotice(Notice notice);

  // The about item's text ("About Quillane") in the interface language.
  void localizeAboutMenu();

  // Loads Qt's own translation for `lang` ("ja": qtbase_ja from Qt's
  // translations folder) so that standard buttons and the text fields' menus
  // speak the interface language; any other language removes it. Returns
  // whether a translation is installed now.
  static bool LoadQtTranslation(std::string_view lang);

  // Points the regular-expression alert at a plain modal message box.
  static void InstallAlertHook();

  bool _AppAbout_Action();
  bool _HelpChangeLog_Action();

  // MenuHandler: "AppAbout" and "HelpChangeLog".
  bool HasMenuHandler(const QString& itemName) const override;
  bool MenuItemEnabled(const QString& itemName) const override;
  bool HandleMenuItem(const QString& itemName) override;

  // How many times Closing wrote the preference file (0 or 1).
  int PreferenceWrites() const { return preferenceWrites_; }

 private:
  int preferenceWrites_ = 0;
  std::function<bool()> intakeHold_;
};
