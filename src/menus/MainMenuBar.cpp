/*
 * Builds the application's menu bar from two static tables, menus first and then their items, and
 * decides for each item whether it is enabled and who performs it. Every bar registers itself in a
 * shared list, so the about text and the window list can be pushed to all bars at once. Enabling
 * is worked out when a menu opens. Command items ask the focus chain, other items ask the
 * frontmost window's or the application's MenuHandler, and the plain Edit items fall back to a
 * selector sent down the focus chain. Menus are re-enabled when they close so shortcuts always
 * reach Run, which repeats the same check before acting.
 */
#include "menus/MainMenuBar.h"

#include <QApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <functional>
#include <vector>

#include "l10n/Localized.h"
#include "menus/MenuCommands.h"
#include "menus/MenuHandler.h"
#include "platform/Platform.h"

namespace {

// Picks the action class CreateAction builds and how Build treats the item: as a separator, in the
// About or Quit role, or as an item handled only by its name (Plain).
enum class Kind {
  Plain,
  Separator,
  About,
  AppSeparator,
  Quit,
  Close,
  Undo,
  Redo,
  SelectAll,
  Find,
  Minimize,
  Zoom,
  BringAllToFront,
};

// One row of the item table. menu must be the name of a MenuDef, since Build finds the menu by
// that name. text is called when the bar is built, so it reads the active language at that moment.
// autoEnabled false means a handler must both exist and report the item enabled.
struct ItemDef {
  const char* menu;
  const char* name;
  Kind kind;
  std::function<QString()> text;
  QKeySequence shortcut;
  bool autoEnabled;
  char mnemonic = 0;  // the letter Alt reaches the item by, where menus have mnemonics
};

// A top-level menu. name becomes the object name of both the QMenu and its bar action, which is
// how Menu and Item find it later.
struct MenuDef {
  const char* name;
  std::function<QString()> title;
  char mnemonic;
};

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}
// For texts that do not come from the localization tables.
QString Fixed(const char* s) {
  return QString::fromUtf8(s);
}

// The order of this list is the order of the menus on the bar.
const std::vector<MenuDef>& Menus() {
  static const std::vector<MenuDef> menus = {
      {"FileMenu", [] { return Q(LocalizedMenu::kFile()); }, 'F'},
      {"EditMenu", [] { return Q(LocalizedMenu::kEdit()); }, 'E'},
      {"WindowMenu", [] { return Q(LocalizedMenu::kWindow()); }, 'W'},
      {"HelpMenu", [] { return Q(LocalizedMenu::kHelp()); }, 'H'},
  };
  return menus;
}

QKeySequence Cmd(Qt::Key key) {
  return QKeySequence(Qt::CTRL | key);
}
QKeySequence CmdShift(Qt::Key key) {
  return QKeySequence(Qt::CTRL | Qt::SHIFT | key);
}

// The whole tree in order. Qt's Ctrl is the Command key on macOS.
const std::vector<ItemDef>& Items() {
  // Separator rows get no text, since Build marks them as separators instead. AppAbout reads the
  // stored about text, so a bar built after SetAboutText shows the new text.
  static const std::vector<ItemDef> items = {
      {"FileMenu", "FileClose", Kind::Close, [] { return Q(LocalizedMenu::kFileClose()); },
       Cmd(Qt::Key_W), true, 'C'},
      {"FileMenu", "UntitledSeparator0", Kind::Separator, [] { return Fixed("-"); }, {}, true},
      {"FileMenu", "FileShowInFinder", Kind::Plain,
       [] { return Q(LocalizedMenu::kShowInFinder()); }, Cmd(Qt::Key_R), false, 'S'},
      {"FileMenu", "FileReload", Kind::Plain, [] { return Q(Localized::kReload()); },
       CmdShift(Qt::Key_R), false, 'R'},
      {"FileMenu", "AppAbout", Kind::About, [] { return MainMenuBar::AboutText(); }, {}, true, 'A'},
      {"FileMenu", "FileSeparator1", Kind::AppSeparator, [] { return Fixed("-"); }, {}, true},
      {"FileMenu", "FileQuit", Kind::Quit, [] { return Fixed("Quit"); }, Cmd(Qt::Key_Q), true, 'Q'},
      {"EditMenu", "EditUndo", Kind::Undo, [] { return Fixed("&Undo"); }, Cmd(Qt::Key_Z), true,
       'U'},
      {"EditMenu", "EditRedo", Kind::Redo, [] { return Fixed("Redo"); }, CmdShift(Qt::Key_Z), true,
       'R'},
      {"EditMenu", "EditSeparator1", Kind::Separator, [] { return Fixed("-"); }, {}, true},
      {"EditMenu", "EditCut", Kind::Plain, [] { return Q(LocalizedMenu::kCut()); }, Cmd(Qt::Key_X),
       true, 'T'},
      {"EditMenu", "EditCopy", Kind::Plain, [] { return Q(LocalizedMenu::kCopy()); },
       Cmd(Qt::Key_C), true, 'C'},
      {"EditMenu", "EditPaste", Kind::Plain, [] { return Q(LocalizedMenu::kPaste()); },
       Cmd(Qt::Key_V), true, 'P'},
      {"EditMenu",
       "EditClear",
       Kind::Plain,
       [] { return Q(LocalizedMenu::kDelete()); },
       {},
       true,
       'D'},
      {"EditMenu", "EditSelectAll", Kind::SelectAll, [] { return Q(LocalizedMenu::kSelectAll()); },
       Cmd(Qt::Key_A), true, 'A'},
      {"EditMenu", "UntitledSeparator", Kind::Separator, [] { return Fixed("-"); }, {}, true},
      {"EditMenu", "EditFind", Kind::Find, [] { return Q(LocalizedMenu::kFind()); }, Cmd(Qt::Key_F),
       true, 'F'},
      {"WindowMenu", "UntitledSeparator1", Kind::Separator, [] { return Fixed("-"); }, {}, true},
      {"WindowMenu", "WindowMinimize", Kind::Minimize, [] { return Q(LocalizedMenu::kMinimize()); },
       Cmd(Qt::Key_M), true, 'M'},
      {"WindowMenu",
       "WindowZoom",
       Kind::Zoom,
       [] { return Q(LocalizedMenu::kZoom()); },
       {},
       true,
       'Z'},
      {"WindowMenu", "UntitledSeparator2", Kind::Separator, [] { return Fixed("-"); }, {}, true},
      {"WindowMenu",
       "WindowAdjustPosition",
       Kind::Plain,
       [] { return Q(Localized::Adjust_Position()); },
       {},
       true,
       'P'},
      {"WindowMenu", "WindowSeparator1", Kind::Separator, [] { return Fixed("-"); }, {}, true},
      {"WindowMenu",
       "WindowBringAlltoFront",
       Kind::BringAllToFront,
       [] { return Q(LocalizedMenu::kBringAllToFront()); },
       {},
       true,
       'B'},
      {"HelpMenu",
       "HelpChangeLog",
       Kind::Plain,
       [] { return Q(Localized::Change_Log()); },
       {},
       true,
       'C'},
  };
  return items;
}

}  // namespace

// Marks the first case-insensitive occurrence of the letter, e.g. "Cut" with 'T' gives "Cu&t" and
// "Select All" with 'A' gives "Select &All". The scan below skips "&&", which is an escaped
// ampersand, so "A && B" still gets a mnemonic; a lone "&" means the text already has one.
QString MainMenuBar::WithMnemonic(const QString& text, QChar letter) {
  if (!Platform::MenusHaveMnemonics() || letter.isNull() || text.isEmpty()) return text;
  // A text that marks its own mnemonic ("&Undo") keeps it.
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] != u'&') return text;
    ++i;
  }
  QString out = text;
  const qsizetype at = out.indexOf(letter, 0, Qt::CaseInsensitive);
  if (at >= 0) return out.insert(at, u'&');
  // Texts without the letter (Japanese) carry it in parentheses, before a
  // closing ellipsis: "ファイル(&F)", "検索(&F)...".
  const QString mark = QStringLiteral("(&") + letter.toUpper() + u')';
  // Both three dots and the single ellipsis character count, so "検索..." with 'F' gives
  // "検索(&F)...".
  for (const QString& tail : {QStringLiteral("..."), QStringLiteral("\u2026")}) {
    if (out.endsWith(tail)) return out.insert(out.size() - tail.size(), mark);
  }
  return out + mark;
}

// First drops parenthesised marks such as "(&F)", then removes each "&" that has a character after
// it. So "Cu&t" gives "Cut", "&&" gives "&", and a trailing lone "&" stays.
QString MainMenuBar::WithoutMnemonic(const QString& text) {
  QString out = text;
  static const QRegularExpression parenthesised(QStringLiteral("\\(&[A-Za-z0-9]\\)"));
  out.remove(parenthesised);
  QString plain;
  for (qsizetype i = 0; i < out.size(); ++i) {
    if (out[i] == u'&' && i + 1 < out.size()) ++i;
    plain += out[i];
  }
  return plain;
}

namespace {

// The plain Edit items have no handler of the application's own; where the
// frontmost window binds none, they go to a focused text control.
QString EditSelector(const QString& name) {
  // Any other name gives an empty selector, which ItemEnabledFor and Run take to mean there is no
  // text-control fallback.
  if (name == u"EditCut") return QStringLiteral("cut:");
  if (name == u"EditCopy") return QStringLiteral("copy:");
  if (name == u"EditPaste") return QStringLiteral("paste:");
  if (name == u"EditClear") return QStringLiteral("delete:");
  return {};
}

// Kinds with forwarding behaviour get their MenuCommands class; every other kind, including
// separators, About and Quit, becomes a plain QAction owned by its menu.
QAction* CreateAction(Kind kind, QObject* parent) {
  switch (kind) {
    case Kind::Close:
      return new MenuCommands::MenuCommandItemClose(parent);
    case Kind::Undo:
      return new MenuCommands::MenuCommandItemUndo(parent);
    case Kind::Redo:
      return new MenuCommands::MenuCommandItemRedo(parent);
    case Kind::SelectAll:
      return new MenuCommands::MenuCommandItemSelectAll(parent);
    case Kind::Find:
      return new MenuCommands::MenuCommandItemFind(parent);
    case Kind::Minimize:
      return new MenuCommands::MenuItemMinimize(parent);
    case Kind::Zoom:
      return new MenuCommands::MenuItemZoom(parent);
    case Kind::BringAllToFront:
      return new MenuCommands::MenuItemBringAllToFront(parent);
    default:
      return new QAction(parent);
  }
}

// Marks the Window menu entries that RefreshWindowList adds, separator included, so they can be
// found and removed later, and so ItemEnabledFor keeps them enabled.
const char* const kWindowEntryProperty = "quillaneWindowEntry";

// Only visible top-level normal windows and dialogs are listed; tool windows and popups are not.
bool IsListedWindow(const QWidget* w) {
  return w->isWindow() && w->isVisible() &&
         (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog);
}

// Every live bar: the constructor appends it and the destructor removes it, so the static setters
// reach all of them.
QList<MainMenuBar*>& AllBars() {
  static QList<MainMenuBar*> bars;
  return bars;
}

QString& AboutTextStore() {
  static QString text = QStringLiteral("About");
  return text;
}

// Null until SetApplicationHandler is called; the bar does not own the handler.
MenuHandler*& AppHandlerStore() {
  static MenuHandler* handler = nullptr;
  return handler;
}

// The window list is off until SetWindowsMenuEnabled(true).
bool& WindowsMenuStore() {
  static bool enabled = false;
  return enabled;
}

// The handler bound to the item's name: the window first, then the
// application.
MenuHandler* HandlerFor(const QString& name, QWidget* frontmost) {
  // The dynamic_cast gives null for a null window or for one that is not a MenuHandler, so the
  // lookup falls through to the application handler.
  if (auto* h = dynamic_cast<MenuHandler*>(frontmost); h && h->HasMenuHandler(name)) return h;
  if (auto* h = AppHandlerStore(); h && h->HasMenuHandler(name)) return h;
  return nullptr;
}

// The chain starts at the frontmost window's focus widget; with no frontmost window it starts from
// null.
std::vector<QObject*> ChainFor(QWidget* frontmost) {
  return MenuCommands::FocusChain(frontmost ? frontmost->focusWidget() : nullptr, frontmost);
}

}  // namespace

MainMenuBar::MainMenuBar(QWidget* parent) : QMenuBar(parent) {
  Build();
  AllBars().append(this);
}

MainMenuBar::~MainMenuBar() {
  AllBars().removeAll(this);
}

// Menus are created before any item, because each item looks up its menu by name.
void MainMenuBar::Build() {
  for (const MenuDef& def : Menus()) {
    QMenu* menu = addMenu(WithMnemonic(def.title(), QLatin1Char(def.mnemonic)));
    menu->setObjectName(QString::fromLatin1(def.name));
    menu->menuAction()->setObjectName(QString::fromLatin1(def.name));
    connect(menu, &QMenu::aboutToShow, this, &MainMenuBar::OnMenuAboutToShow);
    connect(menu, &QMenu::aboutToHide, this, &MainMenuBar::OnMenuAboutToHide);
  }
  for (const ItemDef& def : Items()) {
    QMenu* menu = Menu(QString::fromLatin1(def.menu));
    QAction* item = CreateAction(def.kind, menu);
    item->setObjectName(QString::fromLatin1(def.name));
    item->setShortcut(def.shortcut);
    item->setVisible(true);
    // Only the about and quit items may move into the application menu.
    item->setMenuRole(QAction::NoRole);
    if (def.kind == Kind::Separator || def.kind == Kind::AppSeparator) {
      item->setSeparator(true);
    } else {
      item->setText(WithMnemonic(def.text(), QLatin1Char(def.mnemonic)));
    }
    if (def.kind == Kind::About) item->setMenuRole(QAction::AboutRole);
    if (def.kind == Kind::Quit) item->setMenuRole(QAction::QuitRole);
    // Where About and Quit move into the application menu, their separator
    // would be left dangling at the end of File.
    if (def.kind == Kind::AppSeparator && Platform::AboutAndQuitInApplicationMenu())
      item->setVisible(false);
    menu->addAction(item);
    // A null frontmost makes Run resolve the frontmost window when the item fires, not when the
    // bar was built.
    connect(item, &QAction::triggered, this, [this, item] { Run(item, nullptr); });
  }
}

// Where the menu bar is shared, the window gets no bar of its own and the shared bar is returned
// instead.
MainMenuBar* MainMenuBar::Install(QMainWindow* window) {
  if (Platform::MenuBarIsShared()) return ApplicationBar();
  auto* bar = new MainMenuBar(window);
  window->setMenuBar(bar);
  // F10 opens the first menu, as on other Linux desktops (Alt+letter works
  // through the mnemonics).
  auto* openMenus = new QAction(window);
  openMenus->setObjectName(QStringLiteral("OpenMenuBar"));
  openMenus->setShortcut(QKeySequence(Qt::Key_F10));
  openMenus->setShortcutContext(Qt::WindowShortcut);
  window->addAction(openMenus);
  // Opening the first top-level action shows File. The QPointer makes the shortcut do nothing once
  // the bar is gone.
  QPointer<MainMenuBar> guard(bar);
  connect(openMenus, &QAction::triggered, bar, [guard] {
    if (guard && !guard->actions().isEmpty()) guard->setActiveAction(guard->actions().first());
  });
  return bar;
}

// Null where each window has its own bar. The bar is created on first use, and created again if
// the earlier one was destroyed, because the QPointer then reads null.
MainMenuBar* MainMenuBar::ApplicationBar() {
  if (!Platform::MenuBarIsShared()) return nullptr;
  static QPointer<MainMenuBar> shared;
  if (!shared) shared = new MainMenuBar(nullptr);
  return shared;
}

// The text is stored for bars built later and set on existing ones, always with 'A' as the
// mnemonic.
void MainMenuBar::SetAboutText(const QString& text) {
  AboutTextStore() = text;
  for (MainMenuBar* bar : AllBars()) {
    if (QAction* about = bar->Item(QStringLiteral("AppAbout")))
      about->setText(WithMnemonic(text, QLatin1Char('A')));
  }
}

QString MainMenuBar::AboutText() {
  return AboutTextStore();
}

// Only builds the text; the caller still has to pass it to SetAboutText.
QString MainMenuBar::AboutTextFor(const QString& executableName, std::string_view lang) {
  return Q(L10n::AboutText(executableName.toStdString(), lang));
}

void MainMenuBar::SetApplicationHandler(MenuHandler* handler) {
  AppHandlerStore() = handler;
}

MenuHandler* MainMenuBar::ApplicationHandler() {
  return AppHandlerStore();
}

// Turning the list off clears it from every bar at once. Turning it on adds nothing now: the list
// appears the next time a Window menu opens, through UpdateMenu.
void MainMenuBar::SetWindowsMenuEnabled(bool enabled) {
  WindowsMenuStore() = enabled;
  if (!enabled) {
    for (MainMenuBar* bar : AllBars()) bar->RefreshWindowList();
  }
}

bool MainMenuBar::WindowsMenuEnabled() {
  return WindowsMenuStore();
}

// The version is escaped because the panel is rich text; it replaces "%1" in kVersion.
QString MainMenuBar::AboutPanelText() {
  const QString version =
      Q(Localized::kVersion()).arg(QStringLiteral(QUILLANE_VERSION)).toHtmlEscaped();
  return QStringLiteral("<h3>Quillane</h3><p>%1</p>").arg(version);
}

void MainMenuBar::ShowStandardAboutPanel(QWidget* parent) {
  QMessageBox::about(parent, AboutText(), AboutPanelText());
}

QList<MainMenuBar*> MainMenuBar::Bars() {
  return AllBars();
}

// Tried in order: the active window, then this bar's own window if it is visible, then the first
// listed window that is not minimized. The own != this test matters for the shared bar, which has
// no parent, so window() returns the bar itself.
QWidget* MainMenuBar::FrontmostWindow() const {
  if (QWidget* active = QApplication::activeWindow()) return active;
  if (QWidget* own = window(); own && own != this && own->isVisible()) return own;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (IsListedWindow(w) && !w->isMinimized()) return w;
  }
  return nullptr;
}

// Searches the top-level actions and one level of menu items; the first object name that matches
// wins.
QAction* MainMenuBar::Item(const QString& name) const {
  for (QAction* top : actions()) {
    if (top->objectName() == name) return top;
    if (QMenu* menu = top->menu()) {
      for (QAction* item : menu->actions())
        if (item->objectName() == name) return item;
    }
  }
  return nullptr;
}

QMenu* MainMenuBar::Menu(const QString& name) const {
  for (QAction* top : actions()) {
    if (top->menu() && top->menu()->objectName() == name) return top->menu();
  }
  return nullptr;
}

// Only FileShowInFinder and FileReload are false in the table. Names not in the table, such as
// menus and window entries, count as auto-enabled.
bool MainMenuBar::IsAutoEnabled(const QString& name) {
  for (const ItemDef& def : Items())
    if (name == QLatin1String(def.name)) return def.autoEnabled;
  // The menus themselves are auto-enabled too.
  return true;
}

// Checks run in order: menus and window entries, then Quit, then command items, then items that
// need a handler's approval. Then any handler at all, then the Edit selector fallback. E.g.
// EditCopy with no handler bound becomes "copy:", enabled only if a responder in the focus chain
// takes and validates it.
bool MainMenuBar::ItemEnabledFor(QAction* item, QWidget* frontmost) const {
  if (!item) return false;
  const QString name = item->objectName();
  if (item->menu() || item->property(kWindowEntryProperty).isValid()) return true;
  if (name == u"FileQuit") return true;
  if (auto* cocoa = qobject_cast<MenuCommands::MenuCommandItem*>(item)) {
    if (cocoa->ComputeEnabled(ChainFor(frontmost))) return true;
    // An item whose forwarding is taken over by its Action event is enabled
    // by a handler bound to its name.
    return HandlerFor(name, frontmost) != nullptr;
  }
  MenuHandler* handler = HandlerFor(name, frontmost);
  if (!IsAutoEnabled(name)) return handler && handler->MenuItemEnabled(name);
  if (handler) return true;
  const QString selector = EditSelector(name);
  if (selector.isEmpty()) return false;
  MenuCommands::Target target = MenuCommands::ResolveTarget(ChainFor(frontmost), selector);
  // A target that resolved to nothing converts to false, so the item is disabled.
  return target && target.responder->Validate(selector, 0);
}

void MainMenuBar::UpdateEnabling(QWidget* frontmost) {
  // The frontmost window is resolved once, so every menu is judged against the same window.
  if (!frontmost) frontmost = FrontmostWindow();
  for (QAction* top : actions()) {
    if (QMenu* menu = top->menu()) UpdateMenu(menu, frontmost);
  }
}

void MainMenuBar::UpdateMenu(QMenu* menu, QWidget* frontmost) {
  if (!frontmost) frontmost = FrontmostWindow();
  // The window list is rebuilt before enabling, so its new entries pass through the loop too.
  if (menu->objectName() == u"WindowMenu") RefreshWindowList(frontmost);
  for (QAction* item : menu->actions()) {
    if (!item->isSeparator()) item->setEnabled(ItemEnabledFor(item, frontmost));
  }
}

bool MainMenuBar::Choose(const QString& name, QWidget* frontmost) {
  return Run(Item(name), frontmost);
}

// Order of dispatch: the enabling check, then forwarding for command items, then Quit, then a
// handler bound to the name, then the Edit selector. Returns false when nothing took the item.
bool MainMenuBar::Run(QAction* item, QWidget* frontmost) {
  if (!item) return false;
  if (!frontmost) frontmost = FrontmostWindow();
  // A shortcut can fire while the menus are closed: apply the same rules.
  if (!ItemEnabledFor(item, frontmost)) return false;
  const QString name = item->objectName();
  if (auto* cocoa = qobject_cast<MenuCommands::MenuCommandItem*>(item)) {
    // Forwarded first; a handler bound to the name gets what nobody performed.
    if (!cocoa->Action() && cocoa->Perform(ChainFor(frontmost))) return true;
  }
  if (name == u"FileQuit") {
    // Windows close first so they can store their state; the application
    // then quits.
    QApplication::closeAllWindows();
    QCoreApplication::quit();
    return true;
  }
  // The handler's result is returned as it is, with no fallback to the Edit selector.
  if (MenuHandler* handler = HandlerFor(name, frontmost)) return handler->HandleMenuItem(name);
  const QString selector = EditSelector(name);
  if (!selector.isEmpty()) return MenuCommands::SendAction(ChainFor(frontmost), selector);
  return false;
}

// Old entries are removed first, whatever the setting, so disabling the list clears it; they are
// deleted later rather than at once.
void MainMenuBar::RefreshWindowList(QWidget* frontmost) {
  QMenu* menu = Menu(QStringLiteral("WindowMenu"));
  if (!menu) return;
  for (QAction* a : menu->actions()) {
    if (a->property(kWindowEntryProperty).isValid()) {
      menu->removeAction(a);
      a->deleteLater();
    }
  }
  if (!WindowsMenuEnabled()) return;
  if (!frontmost) frontmost = FrontmostWindow();
  QList<QWidget*> windows;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (IsListedWindow(w)) windows.append(w);
  // With no listed windows, not even the separator is added.
  if (windows.isEmpty()) return;

  QAction* separator = menu->addSeparator();
  separator->setProperty(kWindowEntryProperty, true);
  for (QWidget* w : windows) {
    QString title = w->windowTitle();
    // The "[*]" modified-state placeholder is removed; a title left empty falls back to the
    // application display name.
    title.replace(QStringLiteral("[*]"), QString());
    if (title.isEmpty()) title = QApplication::applicationDisplayName();
    // A literal ampersand in a title is not a mnemonic.
    title.replace(u'&', QStringLiteral("&&"));
    QAction* entry = menu->addAction(title);
    entry->setProperty(kWindowEntryProperty, true);
    entry->setMenuRole(QAction::NoRole);
    entry->setCheckable(true);
    // Only the entry for the frontmost window is checked.
    entry->setChecked(w == frontmost);
    QPointer<QWidget> target(w);
    // A window that has since closed leaves its entry doing nothing until the next refresh.
    connect(entry, &QAction::triggered, this, [target] {
      if (!target) return;
      if (target->isMinimized()) target->showNormal();
      target->raise();
      target->activateWindow();
    });
  }
}

void MainMenuBar::OnMenuAboutToShow() {
  if (auto* menu = qobject_cast<QMenu*>(sender())) UpdateMenu(menu, nullptr);
}

void MainMenuBar::OnMenuAboutToHide() {
  // A closed menu keeps every item enabled so that shortcuts reach Run,
  // which checks the current state itself.
  if (auto* menu = qobject_cast<QMenu*>(sender())) {
    for (QAction* item : menu->actions()) item->setEnabled(true);
  }
}
