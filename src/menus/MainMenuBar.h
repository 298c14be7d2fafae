// The application's one menu bar definition: File, Edit, Window and Help.
// On Linux every main window shows its own bar built from this definition;
// on macOS there is one parentless bar that Qt shares between windows.
//
// Commands reach their code by the item's name: the frontmost window and then
// the application handler (MenuHandler) are asked, and the MenuCommands items
// forward their selector along the focus chain. Enabled states are computed
// each time a menu opens; while the menus are closed every item stays enabled
// and a choice made by keyboard shortcut checks the same rules before it runs.
#pragma once

#include <QList>
#include <QMenuBar>
#include <QString>
#include <string_view>

class MenuHandler;
class QAction;
class QMainWindow;
class QMenu;

class MainMenuBar : public QMenuBar {
  Q_OBJECT
 public:
  explicit MainMenuBar(QWidget* parent = nullptr);
  ~MainMenuBar() override;

  // Gives a window the application's menu bar and returns it. On macOS the
  // window uses the one parentless bar, created on first use.
  static MainMenuBar* Install(QMainWindow* window);

  // The parentless bar that serves the application while no window has the
  // focus (macOS); null on other platforms, where each window has its own.
  static MainMenuBar* ApplicationBar();

  // Text of the about item in every bar, now and later.
  static void SetAboutText(const QString& text);
  static QString AboutText();
  // "About <name>", or "<name> について" when the language is "ja".
  static QString AboutTextFor(const QString& executableName, std::string_view lang);

  // The application-level handler ("AppAbout", "HelpChangeLog"); may be null.
  static void SetApplicationHandler(MenuHandler* handler);
  static MenuHandler* ApplicationHandler();

  // Makes the Window menu list the open windows below its own items.
  static void SetWindowsMenuEnabled(bool enabled);
  static bool WindowsMenuEnabled();

  // The standard about box: the application's name and version.
  static void ShowStandardAboutPanel(QWidget* parent = nullptr);
  static QString AboutPanelText();

  // Every bar alive, in creation order.
  static QList<MainMenuBar*> Bars();

  // The window whose commands the menus act on: the active window, else this
  // bar's own window, else the first visible top-level window.
  QWidget* FrontmostWindow() const;

  // Item (or menu) of this bar by name; null when there is none.
  QAction* Item(const QString& name) const;
  QMenu* Menu(const QString& name) const;

  // `text` with `letter` marked as its mnemonic (Alt+letter), at the
  // letter's first place or as "(&X)" after a text without it; unchanged on
  // macOS and when the text marks its own.
  static QString WithMnemonic(const QString& text, QChar letter);
  // The text as shown, without its mnemonic mark.
  static QString WithoutMnemonic(const QString& text);

  // Whether the item is auto-enabled (enabled whenever a handler exists).
  static bool IsAutoEnabled(const QString& name);

  // Recomputes the enabled state of every item for the given window (the
  // frontmost one when null), as when a menu opens.
  void UpdateEnabling(QWidget* frontmost = nullptr);
  // The same for one menu, as when that menu opens.
  void UpdateMenu(QMenu* menu, QWidget* frontmost = nullptr);

  // Whether the item would be enabled for that window right now.
  bool ItemEnabledFor(QAction* item, QWidget* frontmost) const;

  // Runs the item's command as if it were chosen with `frontmost` in front
  // (the frontmost window when null); returns whether it was handled.
  bool Choose(const QString& name, QWidget* frontmost = nullptr);

  // Rebuilds the list of open windows at the end of the Window menu.
  void RefreshWindowList(QWidget* frontmost = nullptr);

 private:
  void Build();
  bool Run(QAction* item, QWidget* frontmost);
  void OnMenuAboutToShow();
  void OnMenuAboutToHide();
};
