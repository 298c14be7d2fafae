/*
 * Tests the menu command resolver on fake responders, then the main menu bar on real Qt windows.
 * The resolver tests build responder chains by hand and check which object becomes the target,
 * when an item is enabled, and which selector and tag it sends. The MenuBarTest fixture gives the
 * bar a fake main window and a fake application handler, each of which records the menu names it
 * handles. It saves the bar's global settings in SetUp and restores them in TearDown. The kTree
 * table drives the structure, role and shortcut checks, and the remaining tests cover enabling,
 * choosing, the window list, localized texts and mnemonics.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <set>

#include "l10n/Localized.h"
#include "menus/MainMenuBar.h"
#include "menus/MenuCommands.h"
#include "menus/MenuHandler.h"
#include "platform/Platform.h"

namespace {

// Runs five passes rather than one, so events posted while earlier ones are handled also get
// delivered, such as those from showing, focusing or minimizing a window.
void ProcessEvents() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// ---- The responder chain on plain objects and fake responders. ----

class FakeResponder : public QObject, public MenuCommands::Responder {
 public:
  // RespondsTo answers from the fixed selector list, while valid_ gives the same Validate answer
  // for every selector and tag.
  FakeResponder(QStringList selectors, bool valid = true)
      : selectors_(std::move(selectors)), valid_(valid) {}
  bool RespondsTo(const QString& s) const override { return selectors_.contains(s); }
  bool Validate(const QString&, int) const override { return valid_; }
  bool HasUndoManager() const override { return hasUndo; }
  bool CanRedo() const override { return canRedo; }
  // Records each selector and tag in call order, so a test can check that exactly one call of the
  // expected kind reached this target. It always reports success.
  bool Perform(const QString& s, int tag) override {
    performed.append(s);
    tags.append(tag);
    return true;
  }
  // Public so a test can flip them between calls and watch the redo item change without rebuilding
  // the chain.
  bool hasUndo = false;
  bool canRedo = false;
  QStringList performed;
  QList<int> tags;

 private:
  QStringList selectors_;
  bool valid_;
};

// The chain is searched front to back, and the plain QObject bystander is passed over because it
// is not a Responder. undo: stops at focus before reaching parent, performClose: is known only to
// parent, and selectAll: finds no one, so the result tests false.
TEST(MenuCommandsResolver, FirstResponderInChainIsTarget) {
  FakeResponder focus({QStringLiteral("undo:")});
  FakeResponder parent({QStringLiteral("undo:"), QStringLiteral("performClose:")});
  QObject bystander;
  const std::vector<QObject*> chain = {&bystander, &focus, &parent};

  EXPECT_EQ(MenuCommands::ResolveTarget(chain, QStringLiteral("undo:")).object, &focus);
  EXPECT_EQ(MenuCommands::ResolveTarget(chain, QStringLiteral("performClose:")).object, &parent);
  EXPECT_FALSE(MenuCommands::ResolveTarget(chain, QStringLiteral("selectAll:")));
}

// Only the nearest target is asked to validate. declines knows selectAll: but refuses it, so the
// item is disabled even though accepts would take it. declines does not know undo:, so accepts
// becomes the undo target. No one knows performZoom:, and an empty chain also has no target.
TEST(MenuCommandsResolver, EnablingFollowsTargetAndValidation) {
  FakeResponder declines({QStringLiteral("selectAll:")}, /*valid=*/false);
  FakeResponder accepts({QStringLiteral("undo:"), QStringLiteral("selectAll:")});
  MenuCommands::MenuCommandItemSelectAll selectAll;
  MenuCommands::MenuCommandItemUndo undo;
  MenuCommands::MenuItemZoom zoom;

  EXPECT_FALSE(selectAll.ComputeEnabled({&declines, &accepts})) << "nearest target declines";
  EXPECT_TRUE(selectAll.ComputeEnabled({&accepts}));
  EXPECT_TRUE(undo.ComputeEnabled({&declines, &accepts}));
  EXPECT_FALSE(zoom.ComputeEnabled({&declines, &accepts})) << "no target";
  EXPECT_FALSE(zoom.ComputeEnabled({}));
}

// Redo needs more than a target: the target must have an undo manager and that manager must be
// able to redo. Each condition is switched on in turn to show that both are required.
TEST(MenuCommandsResolver, RedoNeedsUndoManagerThatCanRedo) {
  FakeResponder target({QStringLiteral("redo:")});
  MenuCommands::MenuCommandItemRedo redo;
  const std::vector<QObject*> chain = {&target};
  EXPECT_FALSE(redo.ComputeEnabled(chain)) << "no undo manager";
  target.hasUndo = true;
  EXPECT_FALSE(redo.ComputeEnabled(chain)) << "nothing to redo";
  target.canRedo = true;
  EXPECT_TRUE(redo.ComputeEnabled(chain));
}

// Each item runs against a responder that knows only that item's selector. The two find items
// share performFindPanelAction: and are told apart only by tag, 0 for the abstract item and 1 for
// Find.
TEST(MenuCommandsResolver, ItemsSendTheirSelectorAndTag) {
  struct Row {
    std::unique_ptr<MenuCommands::MenuCommandItem> item;
    const char* selector;
    int tag;
  };
  Row rows[] = {
      {std::make_unique<MenuCommands::MenuCommandItemClose>(), "performClose:", 0},
      {std::make_unique<MenuCommands::MenuCommandItemUndo>(), "undo:", 0},
      {std::make_unique<MenuCommands::MenuCommandItemSelectAll>(), "selectAll:", 0},
      {std::make_unique<MenuCommands::MenuCommandItemFindAbstract>(), "performFindPanelAction:", 0},
      {std::make_unique<MenuCommands::MenuCommandItemFind>(), "performFindPanelAction:", 1},
      {std::make_unique<MenuCommands::MenuItemMinimize>(), "performMiniaturize:", 0},
      {std::make_unique<MenuCommands::MenuItemZoom>(), "performZoom:", 0},
      {std::make_unique<MenuCommands::MenuItemBringAllToFront>(), "arrangeInFront:", 0},
  };
  for (Row& row : rows) {
    FakeResponder target({QString::fromLatin1(row.selector)});
    EXPECT_TRUE(row.item->Perform({&target})) << row.selector;
    EXPECT_EQ(target.performed, QStringList{QString::fromLatin1(row.selector)});
    EXPECT_EQ(target.tags, QList<int>{row.tag}) << row.selector;
  }
  // A responder with no selectors is never a target, so Perform reports failure instead of sending
  // anywhere.
  FakeResponder nobody({});
  EXPECT_FALSE(MenuCommands::MenuCommandItemUndo().Perform({&nobody}));
}

// ---- The bar on real windows (offscreen). ----

// Stands in for the main window: handlers for reveal, reload and adjust.
class FakeMainWindow : public QMainWindow, public MenuHandler {
 public:
  // Claims only these three names, so every other item has to be served by the application handler
  // or by a command item.
  bool HasMenuHandler(const QString& n) const override {
    return n == u"FileShowInFinder" || n == u"FileReload" || n == u"WindowAdjustPosition";
  }
  // Reload follows rows, and reveal follows selectedFileExists. Any other name it is asked about
  // counts as enabled.
  bool MenuItemEnabled(const QString& n) const override {
    if (n == u"FileReload") return rows > 0;
    if (n == u"FileShowInFinder") return selectedFileExists;
    return true;
  }
  bool HandleMenuItem(const QString& n) override {
    handled.append(n);
    return true;
  }
  int rows = 0;
  bool selectedFileExists = false;
  QStringList handled;
};

// The application-level handler for About and Change Log, which SetUp installs through
// SetApplicationHandler.
class FakeApp : public MenuHandler {
 public:
  bool HasMenuHandler(const QString& n) const override {
    return n == u"AppAbout" || n == u"HelpChangeLog";
  }
  bool MenuItemEnabled(const QString&) const override { return true; }
  bool HandleMenuItem(const QString& n) override {
    handled.append(n);
    return true;
  }
  QStringList handled;
};

class MenuBarTest : public ::testing::Test {
 protected:
  // The windows below are members, so the application must exist first.
  void SetUp() override {
    // The application object may have registered itself; it gets it back.
    previousHandler = MainMenuBar::ApplicationHandler();
    // Both settings are changed through static calls and so outlive a single test. They are saved
    // here so TearDown can put back whatever was there before.
    previousWindowsMenu = MainMenuBar::WindowsMenuEnabled();
    MainMenuBar::SetApplicationHandler(&app);
    // Where Install gives no bar for the window, the tests use the application's shared bar
    // instead, so the same checks run either way.
    bar = MainMenuBar::Install(&window);
    if (!bar) bar = MainMenuBar::ApplicationBar();
    window.setWindowTitle(QStringLiteral("Main"));
    window.resize(400, 300);
  }
  // Restores the handler and the window-list setting, including after
  // ApplicationItemsNeedTheApplicationHandler clears the handler and the window-list test switches
  // the list on.
  void TearDown() override {
    MainMenuBar::SetApplicationHandler(previousHandler);
    MainMenuBar::SetWindowsMenuEnabled(previousWindowsMenu);
  }

  // Asks the bar whether the named item is enabled with window in front, using the fields' current
  // values. This is checked separately from the action's own isEnabled state.
  bool Enabled(const char* name) {
    return bar->ItemEnabledFor(bar->Item(QString::fromLatin1(name)), &window);
  }

  MenuHandler* previousHandler = nullptr;
  bool previousWindowsMenu = false;
  FakeApp app;
  FakeMainWindow window;
  MainMenuBar* bar = nullptr;
};

// text is nullptr where the text is not fixed, as for AppAbout, whose text comes from
// SetAboutText. autoEnabled is the expected answer of IsAutoEnabled for that name.
struct ItemRow {
  const char* menu;
  const char* name;
  const char* text;  // English; "-" for a separator
  const char* shortcut;
  bool autoEnabled;
};

// The whole tree in order, as the user sees it on Linux.
const ItemRow kTree[] = {
    {"FileMenu", "FileClose", "Close", "Ctrl+W", true},
    {"FileMenu", "UntitledSeparator0", "-", "", true},
    {"FileMenu", "FileShowInFinder", "Show in File Manager", "Ctrl+R", false},
    {"FileMenu", "FileReload", "Reload", "Ctrl+Shift+R", false},
    {"FileMenu", "AppAbout", nullptr, "", true},
    {"FileMenu", "FileSeparator1", "-", "", true},
    {"FileMenu", "FileQuit", "Quit", "Ctrl+Q", true},
    {"EditMenu", "EditUndo", "&Undo", "Ctrl+Z", true},
    {"EditMenu", "EditRedo", "Redo", "Ctrl+Shift+Z", true},
    {"EditMenu", "EditSeparator1", "-", "", true},
    {"EditMenu", "EditCut", "Cut", "Ctrl+X", true},
    {"EditMenu", "EditCopy", "Copy", "Ctrl+C", true},
    {"EditMenu", "EditPaste", "Paste", "Ctrl+V", true},
    {"EditMenu", "EditClear", "Delete", "", true},
    {"EditMenu", "EditSelectAll", "Select All", "Ctrl+A", true},
    {"EditMenu", "UntitledSeparator", "-", "", true},
    {"EditMenu", "EditFind", "Find...", "Ctrl+F", true},
    {"WindowMenu", "UntitledSeparator1", "-", "", true},
    {"WindowMenu", "WindowMinimize", "Minimize", "Ctrl+M", true},
    {"WindowMenu", "WindowZoom", "Zoom", "", true},
    {"WindowMenu", "UntitledSeparator2", "-", "", true},
    {"WindowMenu", "WindowAdjustPosition", "Adjust Position", "", true},
    {"WindowMenu", "WindowSeparator1", "-", "", true},
    {"WindowMenu", "WindowBringAlltoFront", "Bring All to Front", "", true},
    {"HelpMenu", "HelpChangeLog", "Change Log", "", true},
};

// A menu text as the user reads it, without its mnemonic mark.
QString Shown(const QString& text) {
  // Both sides of each text comparison go through this, so a mark the bar adds or keeps, as in
  // "&Undo", does not affect the result.
  return MainMenuBar::WithoutMnemonic(text);
}

// Checks the top-level order first, then walks kTree. position counts rows per menu, so each row
// is matched to the action at its own index. For example, FileReload is the fourth FileMenu row
// and is compared with actions().at(3).
TEST_F(MenuBarTest, TreeHasEveryItemInOrder) {
  QStringList menus;
  for (QAction* top : bar->actions()) menus.append(top->objectName());
  EXPECT_EQ(menus, (QStringList{"FileMenu", "EditMenu", "WindowMenu", "HelpMenu"}));
  EXPECT_EQ(Shown(bar->Menu("FileMenu")->title()), "File");
  EXPECT_EQ(Shown(bar->Menu("HelpMenu")->title()), "Help");

  std::map<QString, int> position;
  for (const ItemRow& row : kTree) {
    QMenu* menu = bar->Menu(QString::fromLatin1(row.menu));
    ASSERT_NE(menu, nullptr) << row.menu;
    const QList<QAction*> items = menu->actions();
    const int index = position[row.menu]++;
    ASSERT_LT(index, items.size()) << row.name;
    QAction* item = items.at(index);
    EXPECT_EQ(item->objectName(), QString::fromLatin1(row.name));
    // Rows marked "-" only have to be separators, and rows with no text skip the text check. Every
    // other row compares its shown text.
    if (row.text && QLatin1String(row.text) == QLatin1String("-")) {
      EXPECT_TRUE(item->isSeparator()) << row.name;
    } else if (row.text) {
      EXPECT_EQ(Shown(item->text()), Shown(QString::fromUtf8(row.text))) << row.name;
    }
    // PortableText gives "Ctrl+W" style strings whatever the platform shows, and items without a
    // shortcut must produce the empty string.
    EXPECT_EQ(item->shortcut().toString(QKeySequence::PortableText),
              QString::fromLatin1(row.shortcut))
        << row.name;
    EXPECT_EQ(MainMenuBar::IsAutoEnabled(item->objectName()), row.autoEnabled) << row.name;
  }
}

// Only About and Quit carry a role that moves them to the application menu. Every other item must
// stay at NoRole, which keeps Qt's text-based role guessing from moving items such as Close out of
// their menu.
TEST_F(MenuBarTest, OnlyAboutAndQuitMoveToTheApplicationMenu) {
  for (const ItemRow& row : kTree) {
    QAction* item = bar->Item(QString::fromLatin1(row.name));
    const QAction::MenuRole expected =
        QLatin1String(row.name) == QLatin1String("AppAbout")   ? QAction::AboutRole
        : QLatin1String(row.name) == QLatin1String("FileQuit") ? QAction::QuitRole
                                                               : QAction::NoRole;
    EXPECT_EQ(item->menuRole(), expected) << row.name;
  }
  // Where they leave File, the separator between them would be left dangling.
  EXPECT_EQ(bar->Item("FileSeparator1")->isVisible(), !Platform::AboutAndQuitInApplicationMenu());
  EXPECT_TRUE(bar->Item("UntitledSeparator0")->isVisible());
}

// UpdateEnabling writes the computed states into the actions. With zero rows and no selected file,
// reload and reveal go off, while the window's adjust handler, the app handler's items and Quit
// stay on.
TEST_F(MenuBarTest, EmptyListDisablesReloadAndReveal) {
  window.rows = 0;
  bar->UpdateEnabling(&window);
  EXPECT_FALSE(bar->Item("FileReload")->isEnabled());
  EXPECT_FALSE(bar->Item("FileShowInFinder")->isEnabled());
  for (const char* name : {"WindowAdjustPosition", "AppAbout", "HelpChangeLog", "FileQuit"})
    EXPECT_TRUE(bar->Item(name)->isEnabled()) << name;
}

// Enabled reads the fields at the time of the call, so changing selectedFileExists alone turns
// reveal off and on with no other update.
TEST_F(MenuBarTest, RevealNeedsSelectedRowWhoseFileExists) {
  window.rows = 3;
  window.selectedFileExists = false;  // selected file deleted
  EXPECT_TRUE(Enabled("FileReload"));
  EXPECT_FALSE(Enabled("FileShowInFinder"));
  window.selectedFileExists = true;
  EXPECT_TRUE(Enabled("FileShowInFinder"));
}

// Without an application handler, About and Change Log have nothing to run them and go off, while
// Quit does not depend on that handler. The adjust item is looked up on the window passed in, and
// a plain QWidget has no MenuHandler.
TEST_F(MenuBarTest, ApplicationItemsNeedTheApplicationHandler) {
  MainMenuBar::SetApplicationHandler(nullptr);
  EXPECT_FALSE(Enabled("AppAbout"));
  EXPECT_FALSE(Enabled("HelpChangeLog"));
  EXPECT_TRUE(Enabled("FileQuit"));
  QWidget other;  // a window without handlers in front
  EXPECT_FALSE(bar->ItemEnabledFor(bar->Item("WindowAdjustPosition"), &other));
}

// Choose sends each name to whichever handler claims it: reload and adjust go to the window, and
// Change Log goes to the app handler. The lists record that split and the order of calls.
TEST_F(MenuBarTest, ChoosingRunsTheBoundHandler) {
  window.rows = 1;
  EXPECT_TRUE(bar->Choose("FileReload", &window));
  EXPECT_TRUE(bar->Choose("WindowAdjustPosition", &window));
  EXPECT_TRUE(bar->Choose("HelpChangeLog", &window));
  EXPECT_EQ(window.handled, (QStringList{"FileReload", "WindowAdjustPosition"}));
  EXPECT_EQ(app.handled, (QStringList{"HelpChangeLog"}));
}

// Showing the window first puts its shortcuts in play. rows is set to zero only afterwards, with
// no UpdateEnabling, so the action stays enabled while its handler must still refuse.
TEST_F(MenuBarTest, ShortcutOfDisabledItemDoesNothing) {
  window.show();
  ProcessEvents();
  window.rows = 0;
  // The menus are closed, so the item itself is enabled and the shortcut
  // reaches it; the current state still decides.
  EXPECT_TRUE(bar->Item("FileReload")->isEnabled());
  // The trigger with zero rows must run nothing, and the one with two rows runs the handler
  // exactly once.
  bar->Item("FileReload")->trigger();
  EXPECT_TRUE(window.handled.isEmpty());
  window.rows = 2;
  bar->Item("FileReload")->trigger();
  EXPECT_EQ(window.handled, QStringList{"FileReload"});
}

// UpdateEnabling switches reload off with zero rows. Hiding the menu must switch it back on, so
// its shortcut reaches the item and is judged at that moment, as the previous test relies on.
TEST_F(MenuBarTest, ClosedMenuReenablesItsItems) {
  bar->UpdateEnabling(&window);
  ASSERT_FALSE(bar->Item("FileReload")->isEnabled());
  emit bar->Menu("FileMenu")->aboutToHide();
  EXPECT_TRUE(bar->Item("FileReload")->isEnabled());
}

// Builds a window whose focused widget is a line edit, so the Edit items act on the field's undo
// stack and selection through the focus chain.
TEST_F(MenuBarTest, EditItemsFollowTheFocusedTextField) {
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  auto* edit = new QLineEdit;
  layout->addWidget(edit);
  window.setCentralWidget(central);
  window.show();
  window.activateWindow();
  edit->setFocus();
  ProcessEvents();
  ASSERT_EQ(window.focusWidget(), edit);

  // The chain starts at the focused field and its parent and ends at the application object. At
  // least four entries are required between those ends.
  const auto chain = MenuCommands::FocusChain(edit, &window);
  ASSERT_GE(chain.size(), 4u);
  EXPECT_EQ(chain[0], edit);
  EXPECT_EQ(chain[1], central);
  EXPECT_EQ(chain.back(), QCoreApplication::instance());

  // An empty field has nothing to undo, redo, cut or select.
  EXPECT_FALSE(Enabled("EditUndo"));
  EXPECT_FALSE(Enabled("EditRedo"));
  EXPECT_FALSE(Enabled("EditCut"));
  EXPECT_FALSE(Enabled("EditSelectAll"));

  // Inserting text makes one undo step and gives Select All something to select. Redo stays off
  // because nothing has been undone yet.
  edit->insert(QStringLiteral("hello"));
  EXPECT_TRUE(Enabled("EditUndo"));
  EXPECT_FALSE(Enabled("EditRedo"));
  EXPECT_TRUE(Enabled("EditSelectAll"));

  // Undo empties the field and makes redo possible, then Redo restores "hello", both going through
  // Choose.
  EXPECT_TRUE(bar->Choose("EditUndo", &window));
  EXPECT_EQ(edit->text(), QString());
  EXPECT_TRUE(Enabled("EditRedo"));
  EXPECT_TRUE(bar->Choose("EditRedo", &window));
  EXPECT_EQ(edit->text(), QStringLiteral("hello"));

  // Select All selects the whole text, which enables Cut, and Delete then removes the selection
  // and leaves the field empty.
  EXPECT_TRUE(bar->Choose("EditSelectAll", &window));
  EXPECT_EQ(edit->selectedText(), QStringLiteral("hello"));
  EXPECT_TRUE(Enabled("EditCut"));
  EXPECT_TRUE(bar->Choose("EditClear", &window));
  EXPECT_EQ(edit->text(), QString());
  window.hide();
}

// Zoom toggles between maximized and normal. Bring All to Front has to undo a minimize, and Close
// hides the front window.
TEST_F(MenuBarTest, WindowCommandsActOnTheFrontWindow) {
  window.show();
  ProcessEvents();
  EXPECT_TRUE(Enabled("WindowMinimize"));
  EXPECT_TRUE(bar->Choose("WindowZoom", &window));
  EXPECT_TRUE(window.isMaximized());
  EXPECT_TRUE(bar->Choose("WindowZoom", &window));
  EXPECT_FALSE(window.isMaximized());
  EXPECT_TRUE(bar->Choose("WindowMinimize", &window));
  EXPECT_TRUE(window.isMinimized());
  EXPECT_TRUE(bar->Choose("WindowBringAlltoFront", &window));
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(bar->Choose("FileClose", &window));
  EXPECT_FALSE(window.isVisible());
}

TEST_F(MenuBarTest, ZoomDisabledForFixedSizeWindowWithoutMaximize) {
  // The flags leave out the maximize and minimize button hints and the size is fixed, so Zoom and
  // Minimize have nothing to act on while Close remains.
  QMainWindow fixed(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  fixed.setFixedSize(200, 100);
  EXPECT_FALSE(bar->ItemEnabledFor(bar->Item("WindowZoom"), &fixed));
  EXPECT_FALSE(bar->ItemEnabledFor(bar->Item("WindowMinimize"), &fixed));
  EXPECT_TRUE(bar->ItemEnabledFor(bar->Item("FileClose"), &fixed));
}

TEST_F(MenuBarTest, WindowMenuListsOpenWindowsAndRaisesTheChosenOne) {
  QMainWindow second;
  second.setWindowTitle(QStringLiteral("Second & More"));
  window.show();
  second.show();
  ProcessEvents();

  MainMenuBar::SetWindowsMenuEnabled(false);
  bar->RefreshWindowList(&window);
  // With the list off, only the menu's own seven kTree rows remain: three separators, Minimize,
  // Zoom, Adjust Position and Bring All to Front.
  const int ownItems = bar->Menu("WindowMenu")->actions().size();
  EXPECT_EQ(ownItems, 7);

  // Other tests' windows may still be open; they are listed too.
  int openWindows = 0;
  // Counts visible top-level windows and dialogs, the windows the bar is expected to list.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog))
      ++openWindows;
  ASSERT_GE(openWindows, 2);

  MainMenuBar::SetWindowsMenuEnabled(true);
  bar->RefreshWindowList(&window);
  const QList<QAction*> items = bar->Menu("WindowMenu")->actions();
  // With the list on, one separator and then one entry per window follow Bring All to Front, which
  // stays at index 6.
  ASSERT_EQ(items.size(), ownItems + 1 + openWindows);  // a separator, then the windows
  EXPECT_EQ(items.at(6)->objectName(), "WindowBringAlltoFront");
  EXPECT_TRUE(items.at(ownItems)->isSeparator());
  QStringList titles;
  for (int i = ownItems + 1; i < items.size(); ++i) titles.append(items.at(i)->text());
  EXPECT_TRUE(titles.contains("Main")) << titles.join(',').toStdString();
  // A title's "&" is doubled so Qt shows it literally instead of taking it as a mnemonic, turning
  // "Second & More" into "Second && More".
  EXPECT_TRUE(titles.contains("Second && More")) << titles.join(',').toStdString();

  // Minimizes the second window, then triggers its entry, which must bring it back from minimized.
  second.showMinimized();
  ProcessEvents();
  for (int i = ownItems + 1; i < items.size(); ++i) {
    if (items.at(i)->text() == "Second && More") items.at(i)->trigger();
  }
  ProcessEvents();
  EXPECT_FALSE(second.isMinimized());

  // Rebuilding does not pile up entries.
  bar->RefreshWindowList(&window);
  EXPECT_EQ(bar->Menu("WindowMenu")->actions().size(), ownItems + 1 + openWindows);
  MainMenuBar::SetWindowsMenuEnabled(false);
  EXPECT_EQ(bar->Menu("WindowMenu")->actions().size(), ownItems);
}

// Setting the text updates the existing bar, and a bar installed later starts with it. The old
// text is put back at the end because the setting is global.
TEST_F(MenuBarTest, AboutTextReachesEveryBar) {
  const QString before = MainMenuBar::AboutText();
  MainMenuBar::SetAboutText(QStringLiteral("About quillane"));
  EXPECT_EQ(Shown(bar->Item("AppAbout")->text()), "About quillane");
  QMainWindow later;
  MainMenuBar* laterBar = MainMenuBar::Install(&later);
  ASSERT_NE(laterBar, nullptr);
  EXPECT_EQ(Shown(laterBar->Item("AppAbout")->text()), "About quillane");
  MainMenuBar::SetAboutText(before);
}

// A language with a translation gets it, and an untranslated one such as "fr" falls back to
// English. The panel text carries the name and version.
TEST(MainMenuBarTexts, AboutItemAndPanel) {
  EXPECT_EQ(MainMenuBar::AboutTextFor("quillane", "en"), "About quillane");
  EXPECT_EQ(MainMenuBar::AboutTextFor("quillane", "ja"), QString::fromUtf8("quillane について"));
  EXPECT_EQ(MainMenuBar::AboutTextFor("quillane", "fr"), "About quillane");
  EXPECT_TRUE(MainMenuBar::AboutPanelText().contains("Quillane"));
  EXPECT_TRUE(MainMenuBar::AboutPanelText().contains("4.1.0"));
}

// The active language when the bar is built decides its texts. The bar keeps Japanese after the
// language is restored right after construction, so the texts are fixed at build time.
TEST(MainMenuBarTexts, BuiltInTheActiveLanguage) {
  const std::string before = L10n::ActiveLanguage();
  L10n::SetActiveLanguage("ja");
  MainMenuBar japanese;
  L10n::SetActiveLanguage(before);
  EXPECT_EQ(Shown(japanese.Menu("FileMenu")->title()),
            QString::fromStdString(LocalizedMenu::kFile("ja")));
  EXPECT_EQ(Shown(japanese.Item("FileReload")->text()),
            QString::fromStdString(Localized::kReload("ja")));
  EXPECT_EQ(Shown(japanese.Item("HelpChangeLog")->text()),
            QString::fromStdString(Localized::Change_Log("ja")));
  // Guards against the localized lookup itself returning the English title.
  EXPECT_NE(japanese.Menu("FileMenu")->title(), QStringLiteral("File"));
}

// The chosen letter is marked case-insensitively at its first plain occurrence, as with 'T' in
// "Cu&t". A text that already has a mark is kept as it is, and an escaped "&&" is skipped. Text
// without the letter gets "(&F)" added before a trailing "...".
TEST(MainMenuBarTexts, MnemonicsMarkALetterOrFollowTheText) {
  if (!Platform::MenusHaveMnemonics()) GTEST_SKIP() << "menus have no mnemonics here";
  struct Case {
    const char* text;
    char letter;
    const char* marked;
  } cases[] = {
      {"File", 'F', "&File"},
      {"Cut", 'T', "Cu&t"},
      {"Select All", 'A', "Select &All"},
      {"&Undo", 'U', "&Undo"},  // marks its own
      {"Fish && Chips", 'C', "Fish && &Chips"},
      {"\u30D5\u30A1\u30A4\u30EB", 'F', "\u30D5\u30A1\u30A4\u30EB(&F)"},
      {"\u691C\u7D22...", 'F', "\u691C\u7D22(&F)..."},
  };
  for (const Case& c : cases) {
    const QString marked =
        MainMenuBar::WithMnemonic(QString::fromUtf8(c.text), QLatin1Char(c.letter));
    EXPECT_EQ(marked, QString::fromUtf8(c.marked)) << c.text;
    // WithoutMnemonic must undo the mark. The expected value turns "&&" into "&" and drops an "&"
    // before a letter, so "Fish && &Chips" reads "Fish & Chips".
    EXPECT_EQ(MainMenuBar::WithoutMnemonic(marked),
              QString::fromUtf8(c.text)
                  .replace(QStringLiteral("&&"), QStringLiteral("&"))
                  .remove(QRegularExpression(QStringLiteral("&(?=[A-Za-z])"))))
        << c.text;
  }
}

// Every title and item must have a mnemonic, unique among the titles and within its menu. The last
// character of the key string, as in "Alt+F", is the letter compared. Checkable window-list
// entries and separators are left out.
TEST_F(MenuBarTest, EveryMenuAndItemHasAMnemonicUniqueInItsMenu) {
  if (!Platform::MenusHaveMnemonics()) GTEST_SKIP() << "menus have no mnemonics here";
  std::set<QChar> titles;
  for (QAction* top : bar->actions()) {
    const QString key = QKeySequence::mnemonic(top->text()).toString();
    ASSERT_FALSE(key.isEmpty()) << top->objectName().toStdString();
    EXPECT_TRUE(titles.insert(key.back()).second) << key.toStdString();
    std::set<QChar> letters;
    for (QAction* item : top->menu()->actions()) {
      if (item->isSeparator() || item->isCheckable()) continue;  // window list entries
      const QString itemKey = QKeySequence::mnemonic(item->text()).toString();
      ASSERT_FALSE(itemKey.isEmpty()) << item->objectName().toStdString();
      EXPECT_TRUE(letters.insert(itemKey.back()).second)
          << item->objectName().toStdString() << " " << itemKey.toStdString();
    }
  }
}

}  // namespace
