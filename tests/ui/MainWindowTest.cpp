// The main window: the road of one file, intake, reload, the sidebar, the
// settings menu, layout and painting.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include "UiTestSupport.h"
#include "sidebar/RuleSidebar.h"
#include "targets/TargetListModel.h"
#include "targets/TargetListView.h"
#include "windows/SettingButton.h"

using uitest::WindowTest;

namespace {

// Reads the current name of the row's entry and converts it from the model's std::string to
// QString, so it can be compared with QStringLiteral expectations.
QString Name(const MainWindow* w, int row) {
  return QString::fromStdString(w->Targets()->Entry(row).currentName);
}
// Same conversion for the proposed name. An empty result means the simulation offers no rename for
// that row.
QString Proposal(const MainWindow* w, int row) {
  return QString::fromStdString(w->Targets()->Entry(row).proposedName);
}

// Walks all RuleSidebarModel::kRows sidebar rows in ascending order and keeps those whose Hit flag
// is set. An empty vector means no rule changed any name in the last simulation.
std::vector<int> HitRows(const MainWindow* w) {
  std::vector<int> rows;
  for (int r = 0; r < RuleSidebarModel::kRows; ++r) {
    if (w->ListBox1->Rules()->Hit(r)) rows.push_back(r);
  }
  return rows;
}

}  // namespace

// Follows one file from drop to rename. The full-width, oddly spaced name is proposed as
// "Report_1.pdf", and exactly sidebar rows 11 to 14 report a hit. After Run the file has its new
// name on disk, the list row shows it, no proposal is left, Run is disabled and every hit flag is
// cleared.
TEST_F(WindowTest, RoadOfOneFile) {
  MainWindow* w = OpenWindow();
  // Full-width letters, an ideographic space, a circled digit and an upper-case extension, so that
  // several rules must act at once to reach the expected proposal.
  const QString original = QStringLiteral("Ｒｅｐｏｒｔ\u3000①.PDF");
  const QString path = uitest::MakeFile(files_, original);
  ASSERT_TRUE(QFileInfo::exists(path));

  uitest::Drop(w, uitest::Urls({path}));

  ASSERT_EQ(w->Targets()->rowCount(), 1);
  EXPECT_EQ(Name(w, 0), original);
  EXPECT_TRUE(w->Targets()->Entry(0).enabled);
  EXPECT_EQ(Proposal(w, 0), QStringLiteral("Report_1.pdf"));
  EXPECT_TRUE(w->PushButtonRun->isEnabled());
  // Rows 11 to 14 must be hit, and no others.
  EXPECT_EQ(HitRows(w), (std::vector<int>{11, 12, 13, 14}));
  // Only the first 16 marker rows are checked by colour: hit rows use HitColor and all others use
  // DimmedColor(false).
  for (int r = 0; r < 16; ++r) {
    const QColor expected =
        (r >= 11 && r <= 14) ? RuleSidebar::HitColor() : RuleSidebar::DimmedColor(false);
    EXPECT_EQ(w->ListBox1->MarkerColor(r), expected) << "row " << r;
  }

  // The checks that follow come straight after click() with no waiting, so the rename and the
  // fresh simulation must finish inside the click.
  w->PushButtonRun->click();

  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_TRUE(QFileInfo::exists(files_.filePath(QStringLiteral("Report_1.pdf"))));
  EXPECT_EQ(Name(w, 0), QStringLiteral("Report_1.pdf"));
  // The name now equals what the rules produce, so no proposal remains. With nothing to rename,
  // Run is disabled and the sidebar shows no hits.
  EXPECT_EQ(Proposal(w, 0), QString());
  EXPECT_FALSE(w->PushButtonRun->isEnabled());
  EXPECT_TRUE(HitRows(w).empty());
}

TEST_F(WindowTest, ReturnPressesTheRenameButton) {
  MainWindow* w = OpenWindow();
  const QString path = uitest::MakeFile(files_, QStringLiteral("a b.txt"));
  uitest::Drop(w, uitest::Urls({path}));
  ASSERT_TRUE(w->PushButtonRun->isEnabled());
  // Return in the focused target list reaches the window, which presses Rename.
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // Sent straight to the target list, so the test does not depend on which widget has keyboard
  // focus. The window must still pick up the key and press Rename.
  QApplication::sendEvent(w->ListBoxName, &key);
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_TRUE(QFileInfo::exists(files_.filePath(QStringLiteral("a_b.txt"))));
}

// A second drop replaces the two rows of the first one. Of six URLs only four become rows: the dot
// name and the non-file URL are skipped, and the folder counts as one item without its contents.
// The rows come sorted so that 1 < 2 < 10 regardless of letter case.
TEST_F(WindowTest, DropReplacesTheListSkipsDotNamesAndTakesFoldersAsOneItem) {
  MainWindow* w = OpenWindow();
  const QString folder = uitest::MakeFile(files_, QStringLiteral("folder"), true);
  uitest::MakeFile(files_, QStringLiteral("folder/inside.txt"));
  const QStringList first = {uitest::MakeFile(files_, QStringLiteral("x1.txt")),
                             uitest::MakeFile(files_, QStringLiteral("x2.txt"))};
  uitest::Drop(w, uitest::Urls(first));
  // Two rows before the second drop. The final count of 4, with no x1 or x2 among the rows, shows
  // the list was replaced rather than added to.
  ASSERT_EQ(w->Targets()->rowCount(), 2);

  QList<QUrl> urls = uitest::Urls({uitest::MakeFile(files_, QStringLiteral("file10.txt")),
                                   uitest::MakeFile(files_, QStringLiteral(".hidden")), folder,
                                   uitest::MakeFile(files_, QStringLiteral("File2.txt")),
                                   uitest::MakeFile(files_, QStringLiteral("file1.txt"))});
  urls << QUrl(QStringLiteral("https://example.org/page.txt"));  // no file reference
  uitest::Drop(w, urls);

  ASSERT_EQ(w->Targets()->rowCount(), 4);
  EXPECT_EQ(Name(w, 0), QStringLiteral("file1.txt"));
  EXPECT_EQ(Name(w, 1), QStringLiteral("File2.txt"));
  EXPECT_EQ(Name(w, 2), QStringLiteral("file10.txt"));
  EXPECT_EQ(Name(w, 3), QStringLiteral("folder"));
  for (int r = 0; r < 4; ++r) EXPECT_TRUE(w->Targets()->Entry(r).enabled);
  // The header shows an ascending sort indicator on the name column, matching the order checked
  // above.
  EXPECT_EQ(w->ListBoxName->horizontalHeader()->sortIndicatorSection(), 0);
  EXPECT_EQ(w->ListBoxName->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
  // Rows get icons when they are shown.
  EXPECT_FALSE(w->Targets()->data(w->Targets()->index(3, 0), Qt::DecorationRole).isNull());

  // A drop with nothing usable still replaces the list and leaves it empty, so Run is disabled
  // again.
  uitest::Drop(w, uitest::Urls({uitest::MakeFile(files_, QStringLiteral(".only"))}));
  EXPECT_EQ(w->Targets()->rowCount(), 0);
  EXPECT_FALSE(w->PushButtonRun->isEnabled());
}

// Each of the four widgets must take the drop itself or pass it on to the window.
TEST_F(WindowTest, DropsAnywhereOnTheWindowAreTakenIn) {
  MainWindow* w = OpenWindow();
  const QString path = uitest::MakeFile(files_, QStringLiteral("one.txt"));
  QWidget* const targets[] = {w->ListBoxName->viewport(), w->ListBox1->viewport(), w->Label1,
                              w->centralWidget()};
  for (QWidget* target : targets) {
    // Clearing first makes a drop that goes nowhere show up as 0 rows, rather than the row left
    // over from the previous pass.
    w->Targets()->Clear();
    uitest::Drop(target, uitest::Urls({path}));
    // The widget's class name in the failure message tells which drop target failed.
    EXPECT_EQ(w->Targets()->rowCount(), 1) << target->metaObject()->className();
  }
}

// Unchecking the row through the model alone must rerun the simulation. The disabled row loses its
// proposal, and with no proposal left, Run is disabled.
TEST_F(WindowTest, CheckBoxOfATargetRerunsTheSimulation) {
  MainWindow* w = OpenWindow();
  uitest::Drop(w, uitest::Urls({uitest::MakeFile(files_, QStringLiteral("Photo.JPG"))}));
  ASSERT_EQ(Proposal(w, 0), QStringLiteral("Photo.jpg"));
  // Column 0 carries the row's check state.
  w->Targets()->setData(w->Targets()->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
  EXPECT_EQ(Proposal(w, 0), QString());
  EXPECT_FALSE(w->PushButtonRun->isEnabled());
}

// Reload stops at a missing item and runs no simulation. Once every item is present again, it
// reruns the simulation.
TEST_F(WindowTest, ReloadStopsAtTheFirstMissingItemWithoutSimulating) {
  MainWindow* w = OpenWindow();
  const QString a = uitest::MakeFile(files_, QStringLiteral("a.JPG"));
  const QString b = uitest::MakeFile(files_, QStringLiteral("b.JPG"));
  uitest::Drop(w, uitest::Urls({a, b}));
  ASSERT_EQ(Proposal(w, 1), QStringLiteral("b.jpg"));

  // Switch the targets off without a simulation: proposals stay until one runs.
  w->Targets()->SetAllEnabled(false);
  // Removing the second item makes the next Reload meet a missing item.
  QFile::remove(b);
  w->Reload();
  // The first row still has the proposal it had before SetAllEnabled(false). This proves that no
  // simulation ran after the reload found b missing.
  EXPECT_EQ(Proposal(w, 0), QStringLiteral("a.jpg")) << "no simulation after a missing item";

  // b is back, so this reload completes and simulates. The disabled rows now lose their proposals,
  // and b's row keeps its original name.
  uitest::MakeFile(files_, QStringLiteral("b.JPG"));
  w->Reload();
  EXPECT_EQ(Proposal(w, 0), QString());
  EXPECT_EQ(Name(w, 1), QStringLiteral("b.JPG"));
}

// Toggling a rule's check in column 1 removes its marker from column 0 and reruns the simulation.
// It also selects that row and shows its description. Afterwards, presses in the target list or on
// empty background clear the sidebar selection and the description.
TEST_F(WindowTest, SidebarToggleMovesTheMarkerSelectsTheRowAndShowsItsDescription) {
  MainWindow* w = OpenWindow();
  uitest::Drop(w, uitest::Urls({uitest::MakeFile(files_, QStringLiteral("a b.TXT"))}));
  RuleSidebarModel* rules = w->ListBox1->Rules();
  // Row 14 is checked at start, shown by kMarker in column 0. Its rule supplies the underscore in
  // the proposal.
  ASSERT_EQ(rules->data(rules->index(14, 0)).toString(), RuleSidebarModel::kMarker);
  ASSERT_EQ(Proposal(w, 0), QStringLiteral("a_b.txt"));

  rules->setData(rules->index(14, 1), Qt::Unchecked, Qt::CheckStateRole);
  EXPECT_EQ(rules->data(rules->index(14, 0)).toString(), QString());
  // Without row 14 the blank stays, but the extension is still lower-cased, so other rules keep
  // working.
  EXPECT_EQ(Proposal(w, 0), QStringLiteral("a b.txt"));
  EXPECT_EQ(w->ListBox1->SelectedRow(), 14);
  EXPECT_EQ(w->Label1->text(), QStringLiteral("Replaces blanks with underscores."));

  w->ListBox1->SelectRow(12);
  // Row 12's description has three lines, because splitting on newlines gives three parts.
  EXPECT_EQ(w->Label1->text().split(QLatin1Char('\n')).size(), 3);

  // A press in the target list clears the sidebar selection and description.
  const QPoint inList = w->ListBoxName->visualRect(w->Targets()->index(0, 1)).center();
  QMouseEvent press(QEvent::MouseButtonPress, inList,
                    w->ListBoxName->viewport()->mapToGlobal(inList), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(w->ListBoxName->viewport(), &press);
  EXPECT_EQ(w->ListBox1->SelectedRow(), -1);
  EXPECT_EQ(w->Label1->text(), QString());

  // So does a press on the window's background.
  w->ListBox1->SelectRow(3);
  ASSERT_FALSE(w->Label1->text().isEmpty());
  // Label1 ends at y 482 + 81 = 563, per the layout test, so y 570 lies below every control. The
  // assertion below confirms that no child widget is there, so the press reaches the central
  // widget itself.
  const QPoint background(100, 570);
  ASSERT_EQ(w->centralWidget()->childAt(background), nullptr);
  QMouseEvent bg(QEvent::MouseButtonPress, background, w->centralWidget()->mapToGlobal(background),
                 Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w->centralWidget(), &bg);
  EXPECT_EQ(w->ListBox1->SelectedRow(), -1);
  EXPECT_EQ(w->Label1->text(), QString());
}

// Even with every hit flag set, an empty list paints all 16 markers in the dimmed grey.
TEST_F(WindowTest, MarkersAreDimmedWithAnEmptyList) {
  MainWindow* w = OpenWindow();
  // Value-initialised to all false, then filled with true.
  RenameSimulation::Hits hits{};
  hits.fill(true);
  w->ListBox1->Rules()->SetHits(hits);  // stale flags do not colour an empty list
  for (int r = 0; r < 16; ++r) EXPECT_EQ(w->ListBox1->MarkerColor(r), QColor(0xBB, 0xBB, 0xBB));
}

// Focus given to the sidebar must end up on the target list once pending events are processed.
TEST_F(WindowTest, SidebarNeverKeepsTheFocus) {
  MainWindow* w = OpenWindow();
  w->activateWindow();
  // QApplication::focusWidget reports focus only inside the active window, so the test first waits
  // until the window is active.
  ASSERT_TRUE(uitest::WaitUntil([w] { return QApplication::activeWindow() == w; }));
  w->ListBox1->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), w->ListBoxName);
}

// One saved-checks scenario. name becomes the test suffix, saved is stored in Preferences::pChecks
// before the window opens, and offRows lists the sidebar rows expected unchecked. Every other row
// is expected checked.
struct RestoreCase {
  const char* name;
  std::vector<std::int64_t> saved;
  std::vector<int> offRows;
};

class SidebarRestoreTest : public WindowTest, public ::testing::WithParamInterface<RestoreCase> {};

// The preference is set before OpenWindow, so the sidebar must read it while the window is built.
// Each row's Checked state and marker must agree with offRows.
TEST_P(SidebarRestoreTest, RestoresChecksFromTheSavedList) {
  Preferences::pChecks = GetParam().saved;
  MainWindow* w = OpenWindow();
  RuleSidebarModel* rules = w->ListBox1->Rules();
  for (int r = 0; r < RuleSidebarModel::kRows; ++r) {
    const bool off = std::find(GetParam().offRows.begin(), GetParam().offRows.end(), r) !=
                     GetParam().offRows.end();
    EXPECT_EQ(rules->Checked(r), !off) << "row " << r;
    EXPECT_EQ(rules->data(rules->index(r, 0)).toString(),
              off ? QString() : RuleSidebarModel::kMarker);
  }
}

// Builds count entries of 1 and sets entry row to value. A negative row leaves every entry at 1.
// For example, AllOnBut(3) gives twenty ones with a 0 at index 3, and AllOnBut(5, 20, 7) puts a 7
// at index 5.
std::vector<std::int64_t> AllOnBut(int row, size_t count = 20, std::int64_t value = 0) {
  std::vector<std::int64_t> v(count, 1);
  if (row >= 0) v[static_cast<size_t>(row)] = value;
  return v;
}

// Only a list of exactly twenty entries is applied. In it, 0 switches a row off and any other
// value, such as 7, leaves it on. Empty, 19-entry and 21-entry lists fall back to the same
// defaults, in which rows 16 to 19 are off and the rest are on.
INSTANTIATE_TEST_SUITE_P(
    Saved, SidebarRestoreTest,
    ::testing::Values(RestoreCase{"none", {}, {16, 17, 18, 19}},
                      RestoreCase{"twenty_row3_off", AllOnBut(3), {3}},
                      RestoreCase{"twenty_other_values_stay_on", AllOnBut(5, 20, 7), {}},
                      RestoreCase{"nineteen", AllOnBut(3, 19), {16, 17, 18, 19}},
                      RestoreCase{"twentyone", AllOnBut(3, 21), {16, 17, 18, 19}}),
    [](const auto& info) { return std::string(info.param.name); });

// The gear menu is rebuilt on each BuildSettingMenu call, so item enabling follows the list and
// selection at that moment, and one label follows the description preference.
TEST_F(WindowTest, SettingMenuItemsFollowTheListAndTheDescriptionSetting) {
  MainWindow* w = OpenWindow();
  // Maps each non-separator action's integer data tag to its enabled state. Separators are
  // skipped, since their data carries no tag.
  auto enabledByTag = [](QMenu* menu) {
    std::map<int, bool> enabled;
    for (QAction* a : menu->actions()) {
      if (!a->isSeparator()) enabled[a->data().toInt()] = a->isEnabled();
    }
    return enabled;
  };
  {
    auto menu = w->BuildSettingMenu();
    const QList<QAction*> items = menu->actions();
    // Nine entries: seven commands and two separators.
    ASSERT_EQ(items.size(), 9);
    // Pairs of text and data tag in menu order. A tag of -1 marks a separator. The tags are not in
    // menu order: "Reload" is tag 4 but comes last.
    const std::vector<std::pair<QString, int>> expected = {
        {QStringLiteral("Turn Off All in Sidebar"), 0},
        {QStringLiteral("Reset Sidebar"), 1},
        {QStringLiteral("Don\u2019t Show Sidebar Descriptions"), 6},
        {QString(), -1},
        {QStringLiteral("Turn Off All in List"), 2},
        {QStringLiteral("Turn On All in List"), 3},
        {QString(), -1},
        {QStringLiteral("Show in File Manager"), 5},
        {QStringLiteral("Reload"), 4}};
    for (int i = 0; i < 9; ++i) {
      if (expected[i].second < 0) {
        EXPECT_TRUE(items[i]->isSeparator()) << i;
        continue;
      }
      EXPECT_EQ(items[i]->text(), expected[i].first) << i;
      EXPECT_EQ(items[i]->data().toInt(), expected[i].second) << i;
    }
    EXPECT_EQ(items[7]->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    EXPECT_EQ(items[8]->shortcut(), QKeySequence(QStringLiteral("Shift+Ctrl+R")));
    // With an empty list, only the sidebar items (tags 0, 1 and 6) are enabled.
    EXPECT_EQ(
        enabledByTag(menu.get()),
        (std::map<int, bool>{
            {0, true}, {1, true}, {6, true}, {2, false}, {3, false}, {5, false}, {4, false}}));
  }
  // Once the list has a row, the list commands and Reload turn on. Show in File Manager (tag 5)
  // still needs a selected row.
  uitest::Drop(w, uitest::Urls({uitest::MakeFile(files_, QStringLiteral("x.txt"))}));
  EXPECT_EQ(enabledByTag(w->BuildSettingMenu().get()),
            (std::map<int, bool>{
                {0, true}, {1, true}, {6, true}, {2, true}, {3, true}, {5, false}, {4, true}}));
  w->ListBoxName->selectRow(0);
  EXPECT_TRUE(enabledByTag(w->BuildSettingMenu().get())[5]);

  // The preference is read when the menu is built. Turning it off flips item 2 to its "Show"
  // wording.
  Preferences::pIsShowDescription = false;
  EXPECT_EQ(w->BuildSettingMenu()->actions()[2]->text(),
            QStringLiteral("Show Sidebar Descriptions"));
}

// Runs each gear command through SettingMenuCommand and checks its effect on checks, selection,
// description, proposals and Run.
TEST_F(WindowTest, SettingMenuCommands) {
  MainWindow* w = OpenWindow();
  uitest::Drop(w, uitest::Urls({uitest::MakeFile(files_, QStringLiteral("a b.JPG")),
                                uitest::MakeFile(files_, QStringLiteral("c.txt"))}));
  RuleSidebarModel* rules = w->ListBox1->Rules();
  ASSERT_EQ(Proposal(w, 0), QStringLiteral("a_b.jpg"));

  // Turn Off All in Sidebar: no rule, no marker, no proposal, no selection.
  w->ListBox1->SelectRow(2);
  // Turning off every rule also removes every marker, clears the sidebar selection and its
  // description, empties the proposals and disables Run.
  w->SettingMenuCommand(MainWindow::kTurnOffAllSidebar);
  for (int r = 0; r < RuleSidebarModel::kRows; ++r) {
    EXPECT_FALSE(rules->Checked(r));
    EXPECT_EQ(rules->data(rules->index(r, 0)).toString(), QString());
  }
  EXPECT_EQ(w->ListBox1->SelectedRow(), -1);
  EXPECT_EQ(w->Label1->text(), QString());
  EXPECT_EQ(Proposal(w, 0), QString());
  EXPECT_FALSE(w->PushButtonRun->isEnabled());

  // Reset Sidebar after everything on: the default rule set.
  RuleCatalogue::Checks all;
  // Everything is switched on first, so that Reset is seen to switch some rows back off.
  all.fill(true);
  rules->SetChecks(all);
  w->ListBox1->SelectRow(5);
  // Reset restores DefaultChecks, clears the selection and reruns the simulation, which brings the
  // first proposal back.
  w->SettingMenuCommand(MainWindow::kResetSidebar);
  EXPECT_EQ(rules->Checks(), RuleCatalogue::DefaultChecks());
  EXPECT_EQ(w->ListBox1->SelectedRow(), -1);
  EXPECT_EQ(Proposal(w, 0), QStringLiteral("a_b.jpg"));

  // Turn Off / On All in List.
  w->SettingMenuCommand(MainWindow::kTurnOffAllTargets);
  EXPECT_FALSE(w->Targets()->Entry(0).enabled);
  EXPECT_FALSE(w->Targets()->Entry(1).enabled);
  EXPECT_EQ(Proposal(w, 0), QString());
  // Row 1 is re-enabled by hand first, so that Turn On All starts from a mixed state.
  w->Targets()->setData(w->Targets()->index(1, 0), Qt::Checked, Qt::CheckStateRole);
  w->SettingMenuCommand(MainWindow::kTurnOnAllTargets);
  EXPECT_TRUE(w->Targets()->Entry(0).enabled);
  EXPECT_TRUE(w->Targets()->Entry(1).enabled);
  EXPECT_EQ(Proposal(w, 0), QStringLiteral("a_b.jpg"));

  // Descriptions: the label keeps its text until the selection changes.
  w->ListBox1->SelectRow(0);
  const QString shown = w->Label1->text();
  ASSERT_FALSE(shown.isEmpty());
  // Toggling the preference leaves the label as it is. It only takes effect at the next selection
  // change, which then shows an empty label.
  w->SettingMenuCommand(MainWindow::kToggleDescriptions);
  EXPECT_FALSE(Preferences::pIsShowDescription);
  EXPECT_EQ(w->Label1->text(), shown);
  w->ListBox1->SelectRow(1);
  EXPECT_EQ(w->Label1->text(), QString());
  // Toggled back, so later tests in this process start with descriptions shown.
  w->SettingMenuCommand(MainWindow::kToggleDescriptions);
  EXPECT_TRUE(Preferences::pIsShowDescription);

  // Show In Finder reveals the selected row's item.
  w->ListBoxName->selectRow(1);
  // The command reveals the selected row's item. revealed_ collects the revealed paths, and here
  // it holds exactly the full path of c.txt.
  w->SettingMenuCommand(MainWindow::kShowInFinder);
  ASSERT_EQ(revealed_.size(), 1u);
  EXPECT_EQ(QString::fromStdString(revealed_[0]), files_.filePath(QStringLiteral("c.txt")));
}

// A left press on the gear opens the menu at its lower-left corner and carries out the chosen
// command. With Ctrl reported held, the same press opens no menu.
TEST_F(WindowTest, GearPressOpensTheMenuAtItsLowerLeftCornerAndRunsTheChoice) {
  MainWindow* w = OpenWindow();
  QPoint menuAt;
  // The callback runs once the menu is up. It records the menu's position and picks the
  // turn-off-all-sidebar command.
  uitest::WhenMenuOpens([&](QMenu* menu) {
    ASSERT_NE(menu, nullptr);
    menuAt = menu->pos();
    uitest::Choose(menu, MainWindow::kTurnOffAllSidebar);
  });
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5),
                    w->SettingButton1->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(w->SettingButton1, &press);
  // The button is 20 by 20, so y 19 is its last row and x -1 is one pixel left of it. The menu's
  // top-left corner sits there.
  EXPECT_EQ(menuAt, w->SettingButton1->mapToGlobal(QPoint(-1, 19)));
  EXPECT_FALSE(w->ListBox1->Rules()->Checked(0));

  // With Command (Ctrl) held, the gear opens nothing.
  Platform::SetKeyboardStateFunction([] { return Qt::KeyboardModifiers(Qt::ControlModifier); });
  bool opened = false;
  // The 200 argument bounds how long this watcher waits for a menu. If one opens anyway, it is
  // closed so the test cannot hang.
  uitest::WhenMenuOpens(
      [&](QMenu* menu) {
        opened = menu != nullptr;
        if (menu) menu->close();
      },
      200);
  QApplication::sendEvent(w->SettingButton1, &press);
  // Waiting 300 without the flag being set confirms that no menu appeared.
  EXPECT_FALSE(uitest::WaitUntil([&] { return opened; }, 300));
}

// Double-clicking a row offers a one-item menu that reveals its item. Once a reload has found the
// item gone, a double-click on that row opens nothing and reveals nothing.
TEST_F(WindowTest, DoubleClickOffersShowInFinderOnlyForAnExistingItem) {
  MainWindow* w = OpenWindow();
  const QString a = uitest::MakeFile(files_, QStringLiteral("a.txt"));
  const QString b = uitest::MakeFile(files_, QStringLiteral("b.txt"));
  uitest::Drop(w, uitest::Urls({a, b}));
  // Sends press, release and double-click in the order a real double-click is delivered. All three
  // go to the viewport at the centre of the row's second column.
  auto doubleClick = [w](int row) {
    const QPoint at = w->ListBoxName->visualRect(w->Targets()->index(row, 1)).center();
    const QPoint global = w->ListBoxName->viewport()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w->ListBoxName->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w->ListBoxName->viewport(), &release);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(w->ListBoxName->viewport(), &dbl);
  };

  QStringList texts;
  uitest::WhenMenuOpens([&](QMenu* menu) {
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) texts << action->text();
    uitest::Choose(menu, 0);
  });
  // Rows are sorted, so row 1 holds b.txt.
  doubleClick(1);
  EXPECT_EQ(texts, QStringList{QStringLiteral("Show in File Manager")});
  ASSERT_EQ(revealed_.size(), 1u);
  EXPECT_EQ(QString::fromStdString(revealed_[0]), b);

  QFile::remove(a);
  // The window learns that the item is gone when it next reads it, never
  // from a look at the disk on a double-click.
  w->HandleMenuItem(QStringLiteral("FileReload"));
  bool opened = false;
  uitest::WhenMenuOpens(
      [&](QMenu* menu) {
        opened = menu != nullptr;
        if (menu) menu->close();
      },
      200);
  doubleClick(0);
  EXPECT_FALSE(uitest::WaitUntil([&] { return opened; }, 300));
  // Still one revealed path: the second double-click added none.
  EXPECT_EQ(revealed_.size(), 1u);
}

// HasMenuHandler names the menu commands the window handles. MenuItemEnabled requires a non-empty
// list for Reload, and a selected row whose item was last found to exist for Show in File Manager.
TEST_F(WindowTest, MenuHandlersAndTheirEnabling) {
  MainWindow* w = OpenWindow();
  EXPECT_TRUE(w->HasMenuHandler(QStringLiteral("FileReload")));
  EXPECT_TRUE(w->HasMenuHandler(QStringLiteral("FileShowInFinder")));
  EXPECT_TRUE(w->HasMenuHandler(QStringLiteral("WindowAdjustPosition")));
  EXPECT_FALSE(w->HasMenuHandler(QStringLiteral("AppAbout")));
  EXPECT_FALSE(w->MenuItemEnabled(QStringLiteral("FileReload")));
  EXPECT_FALSE(w->MenuItemEnabled(QStringLiteral("FileShowInFinder")));

  const QString a = uitest::MakeFile(files_, QStringLiteral("a.txt"));
  uitest::Drop(w, uitest::Urls({a}));
  EXPECT_TRUE(w->MenuItemEnabled(QStringLiteral("FileReload")));
  EXPECT_FALSE(w->MenuItemEnabled(QStringLiteral("FileShowInFinder")));
  w->ListBoxName->selectRow(0);
  EXPECT_TRUE(w->MenuItemEnabled(QStringLiteral("FileShowInFinder")));
  EXPECT_TRUE(w->HandleMenuItem(QStringLiteral("FileShowInFinder")));
  EXPECT_EQ(revealed_.size(), 1u);
  QFile::remove(a);
  // The reload records that a.txt is gone. The row is then selected again, yet Show in File
  // Manager stays disabled while Reload, with the list still non-empty, stays enabled.
  w->HandleMenuItem(QStringLiteral("FileReload"));  // finds it gone
  w->ListBoxName->selectRow(0);
  EXPECT_FALSE(w->MenuItemEnabled(QStringLiteral("FileShowInFinder")));
  EXPECT_TRUE(w->MenuItemEnabled(QStringLiteral("FileReload")));
}

// Expected geometry for one interface language. In both cases windowWidth equals listLeft +
// listWidth, for example 316 + 434 = 750 in English, so the list reaches the right edge. listLeft
// is sidebarWidth + 1, leaving one pixel for the dividing line, and appNameLeft is listLeft + 16.
struct LayoutCase {
  const char* lang;
  int windowWidth, minimumWidth, sidebarWidth, textWidth, appNameLeft, listLeft, listWidth;
};

class LayoutTest : public WindowTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutTest, GeometryOfTheControls) {
  const LayoutCase& c = GetParam();
  // The language is set before the window opens, because widths are fixed when it is built.
  L10n::SetActiveLanguage(c.lang);
  MainWindow* w = OpenWindow();
  EXPECT_EQ(w->width(), c.windowWidth);
  EXPECT_EQ(w->minimumWidth(), c.minimumWidth);
  EXPECT_EQ(w->minimumHeight(), 520);
  EXPECT_EQ(w->PushButtonRun->geometry(), QRect(15, 38, 214, 20));
  EXPECT_EQ(w->SettingButton1->geometry(), QRect(236, 40, 20, 20));
  EXPECT_EQ(w->ListBox1->geometry(), QRect(0, 74, c.sidebarWidth, 388));
  EXPECT_EQ(w->Separator1->geometry(), QRect(15, 460, c.textWidth, 20));
  EXPECT_EQ(w->Label1->geometry(), QRect(15, 482, c.textWidth, 81));
  EXPECT_EQ(w->LabelAppName->geometry(), QRect(c.appNameLeft, 1, 150, 36));
  const QRect list = w->ListBoxName->geometry();
  EXPECT_EQ(list.left(), c.listLeft);
  EXPECT_EQ(list.top(), 38);
  EXPECT_EQ(list.width(), c.listWidth);
  // QRect::bottom() is top + height - 1, so adding 1 gives the list's lower edge. That edge is one
  // pixel above the central widget's bottom.
  EXPECT_EQ(list.bottom() + 1, w->centralWidget()->height() - 1);

  // Only the target list follows the window.
  w->resize(c.windowWidth + 200, w->height() + 100);
  QApplication::processEvents();
  EXPECT_EQ(w->ListBoxName->width(), c.listWidth + 200);
  EXPECT_EQ(w->ListBox1->geometry(), QRect(0, 74, c.sidebarWidth, 388));
  EXPECT_EQ(w->PushButtonRun->geometry(), QRect(15, 38, 214, 20));
}

INSTANTIATE_TEST_SUITE_P(Languages, LayoutTest,
                         ::testing::Values(LayoutCase{"en", 750, 750, 315, 273, 332, 316, 434},
                                           LayoutCase{"ja", 700, 700, 265, 195, 282, 266, 434}),
                         [](const auto& info) { return std::string(info.param.lang); });

// Row heights are 23 in the list and 19 in the sidebar, and the sidebar's marker column is 30
// wide.
TEST_F(WindowTest, TargetListSettings) {
  MainWindow* w = OpenWindow();
  TargetListView* list = w->ListBoxName;
  EXPECT_EQ(list->verticalHeader()->defaultSectionSize(), 23);
  // An ordinary header on the same model gives the reference height; the list's header must be
  // exactly 5 pixels taller.
  QHeaderView plain(Qt::Horizontal);
  plain.setModel(w->Targets());
  EXPECT_EQ(list->horizontalHeader()->sizeHint().height(), plain.sizeHint().height() + 5);
  EXPECT_EQ(list->horizontalHeader()->sectionSize(0), list->horizontalHeader()->sectionSize(1));
  EXPECT_EQ(w->Targets()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Current Name"));
  EXPECT_EQ(w->Targets()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Rename To"));
  EXPECT_EQ(w->ListBox1->verticalHeader()->defaultSectionSize(), 19);
  EXPECT_EQ(w->ListBox1->columnWidth(0), 30);
  EXPECT_EQ(w->PushButtonRun->text(), QStringLiteral("Rename"));
  // Run is the default button, and the gear takes focus only by Tab.
  EXPECT_TRUE(w->PushButtonRun->isDefault());
  EXPECT_EQ(w->SettingButton1->focusPolicy(), Qt::TabFocus);
}

// The system version is set before the window opens, since the stripes depend on it. With 23-pixel
// rows, y 5, 28 and 51 fall in rows 0, 1 and 2: white, grey, white. y 22 is row 0's last pixel,
// which carries the grey row line.
TEST_F(WindowTest, StripesAndLinesOfTheTargetList) {
  Platform::SetSystemVersion(140000);
  MainWindow* w = OpenWindow();
  uitest::Drop(w, uitest::Urls({uitest::MakeFile(files_, QStringLiteral("1")),
                                uitest::MakeFile(files_, QStringLiteral("2")),
                                uitest::MakeFile(files_, QStringLiteral("3"))}));
  w->ListBoxName->clearSelection();
  const QImage image = w->ListBoxName->viewport()->grab().toImage();
  // Forty pixels into the second column, clear of the column divider and of the text, which starts
  // at the column's left.
  const int rightCol = w->ListBoxName->columnViewportPosition(1) + 40;
  auto pixel = [&](int x, int y) { return QColor(image.pixel(x, y)); };
  EXPECT_EQ(pixel(rightCol, 5), QColor(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(pixel(rightCol, 23 + 5), QColor(0xF1, 0xF2, 0xF2));
  EXPECT_EQ(pixel(rightCol, 46 + 5), QColor(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(pixel(rightCol, 22), QColor(0xD5, 0xD5, 0xD5));
  // The column divider is drawn one pixel left of the second column's start. The last pixel column
  // of the viewport stays white.
  const int divider = w->ListBoxName->columnViewportPosition(1) - 1;
  EXPECT_EQ(pixel(divider, 10), QColor(0xD5, 0xD5, 0xD5));
  EXPECT_EQ(pixel(image.width() - 1, 10), QColor(0xFF, 0xFF, 0xFF)) << "no line at the right edge";
  // Stripes go on below the last row.
  EXPECT_EQ(pixel(rightCol, 3 * 23 + 5), QColor(0xF1, 0xF2, 0xF2));
}

// Paints the list header under two system versions and checks the bottom line colour, and the
// separator, which runs from inset down to h - inset with white just outside.
TEST_F(WindowTest, HeaderDrawingByVersion) {
  struct Case {
    std::int64_t version;
    QColor bottom, separator;
    int inset;
  };
  // Light appearance; the separator of version 11 is #C0C0C0 at 40 % over white.
  const int blended = 255 - (255 - 0xC0) * 102 / 255;
  const Case cases[] = {
      {140000, QColor(0xDF, 0xDF, 0xDF), QColor(blended, blended, blended), 5},
      {101500, QColor(0xE6, 0xE6, 0xE6), QColor(0xD5, 0xD5, 0xD5), 4},
  };
  for (const Case& c : cases) {
    Platform::SetSystemVersion(c.version);
    MainWindow* w = OpenWindow();
    QHeaderView* header = w->ListBoxName->horizontalHeader();
    const QImage image = header->grab().toImage();
    const int h = image.height();
    // The last pixel of the first section, where the separator is drawn. x - 3 samples the plain
    // header beside it.
    const int x = header->sectionSize(0) - 1;
    // Allows one unit per channel, since alpha blending may round either way.
    auto near = [](QColor a, QColor b) {
      return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
             std::abs(a.blue() - b.blue()) <= 1;
    };
    EXPECT_EQ(QColor(image.pixel(x - 3, 2)), QColor(0xFF, 0xFF, 0xFF)) << c.version;
    EXPECT_EQ(QColor(image.pixel(x - 3, h - 1)), c.bottom) << c.version;
    EXPECT_TRUE(near(QColor(image.pixel(x, c.inset)), c.separator)) << c.version;
    EXPECT_TRUE(near(QColor(image.pixel(x, h - c.inset)), c.separator)) << c.version;
    EXPECT_EQ(QColor(image.pixel(x, c.inset - 1)), QColor(0xFF, 0xFF, 0xFF)) << c.version;
    EXPECT_EQ(QColor(image.pixel(x, h - c.inset + 1)), QColor(0xFF, 0xFF, 0xFF)) << c.version;
    // Destroying the window lets the next case open a fresh one under its own version.
    window_.reset();
  }
  // Clears the forced version so later tests see the real platform.
  Platform::SetSystemVersion(std::nullopt);
}

// Paints the central widget for light and dark palettes and two versions. It checks the strip
// above the list, the lines to the left of and above the list, and the left pane below the
// controls.
TEST_F(WindowTest, WindowSurfaceColoursByAppearanceAndVersion) {
  const QPalette saved = QApplication::palette();
  struct Case {
    bool dark;
    std::int64_t version;
    QColor strip, line, leftPane;
  };
  const QColor platformWindow = saved.color(QPalette::Window);
  const Case cases[] = {
      {false, 140000, QColor(0xFF, 0xFF, 0xFF), QColor(0xE0, 0xE0, 0xE0), platformWindow},
      {false, 101500, QColor(0xFF, 0xFF, 0xFF), QColor(0xC0, 0xC0, 0xC0), platformWindow},
      {true, 140000, QColor(0x1C, 0x1C, 0x1C), QColor(0, 0, 0), QColor(0x2A, 0x2A, 0x2A)},
  };
  for (const Case& c : cases) {
    QPalette p = saved;
    // A dark window colour in the application palette is what makes this case dark.
    if (c.dark) p.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    QApplication::setPalette(p);
    Platform::SetSystemVersion(c.version);
    MainWindow* w = OpenWindow();
    const QImage image = w->centralWidget()->grab().toImage();
    const QRect list = w->ListBoxName->geometry();
    // y 20 is above the list's top of 38, in the strip. list.left() - 1 and list.top() - 1 are the
    // dividing lines.
    EXPECT_EQ(QColor(image.pixel(list.left() + 300, 20)), c.strip) << c.dark;
    EXPECT_EQ(QColor(image.pixel(list.left() - 1, 300)), c.line) << c.dark;
    EXPECT_EQ(QColor(image.pixel(list.left() + 300, list.top() - 1)), c.line) << c.dark;
    // In light appearance the left pane keeps the palette's window colour. In dark it uses a fixed
    // 0x2A grey.
    EXPECT_EQ(QColor(image.pixel(5, 570)), c.leftPane) << c.dark;
    window_.reset();
  }
  // Restores the palette and the version for later tests.
  QApplication::setPalette(saved);
  Platform::SetSystemVersion(std::nullopt);
}

// Closing stores the checks as twenty integers, 1 for on and 0 for off, and the window bounds as
// left, top, width and height.
TEST_F(WindowTest, ClosingStoresBoundsAndTwentyChecks) {
  MainWindow* w = OpenWindow();
  RuleSidebarModel* rules = w->ListBox1->Rules();
  RuleCatalogue::Checks checks;
  checks.fill(true);
  checks[2] = false;
  checks[17] = false;
  rules->SetChecks(checks);
  w->close();
  std::vector<std::int64_t> expected(20, 1);
  expected[2] = 0;
  expected[17] = 0;
  EXPECT_EQ(Preferences::pChecks, expected);
  // Read after close(), so the stored bounds must match the geometry the window still reports.
  const QRect g = w->geometry();
  EXPECT_EQ(Preferences::pWindowLTWH,
            (std::vector<std::int64_t>{g.x(), g.y(), g.width(), g.height()}));
}

TEST_F(WindowTest, SavedBoundsAreRestored) {
  // The bounds are written both to the preference file and to pWindowLTWH. The window must open at
  // exactly 20, 30, 760 by 540 and store the same values again when closed.
  Preferences::Initialize("quillane");
  Preferences::Prefs->Set("WindowLTWH", PreferenceFile::Value::array({20, 30, 760, 540}));
  Preferences::pWindowLTWH = {20, 30, 760, 540};
  MainWindow* w = OpenWindow();
  EXPECT_EQ(w->geometry(), QRect(20, 30, 760, 540));
  w->close();
  EXPECT_EQ(Preferences::pWindowLTWH, (std::vector<std::int64_t>{20, 30, 760, 540}));
}

// Names whose proposal looks like the name, or that are not UTF-8: the row
// shows the raw bytes readably and says why the name changes, or cannot.
TEST_F(WindowTest, DecomposedAndLegacyEncodedNamesSayWhyTheyChange) {
  MainWindow* w = OpenWindow();
  // Names are built as raw bytes, and files are made with POSIX open, so that no QString
  // conversion alters bytes that are not UTF-8.
  const std::string dir = files_.path().toStdString() + "/";
  const std::string decomposed = "Cafe\xCC\x81.txt";  // «Café.txt», NFD
  const std::string cp932 =
      "\x83"
      "e\x83X\x83g.txt";  // «テスト.txt», CP932
  const std::string undecodable = "name\x81.txt";
  for (const std::string& name : {decomposed, cp932, undecodable}) {
    const int fd = ::open((dir + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    ::close(fd);
  }
  // TakeIn takes the byte paths directly, with no drop or QUrl in between.
  w->TakeIn({dir + decomposed, dir + cp932, dir + undecodable});
  ASSERT_EQ(w->Targets()->rowCount(), 3);
  TargetListModel* model = w->Targets();
  // Finds a row by its exact current-name bytes, since sorting may reorder them. It returns -1
  // when no row matches.
  auto rowOf = [&](const std::string& name) {
    for (int r = 0; r < model->rowCount(); ++r) {
      if (model->Entry(r).currentName == name) return r;
    }
    return -1;
  };
  auto cell = [&](const std::string& name, int column, int role) {
    return model->data(model->index(rowOf(name), column), role).toString();
  };

  EXPECT_EQ(model->Entry(rowOf(decomposed)).proposedName, "Caf\xC3\xA9.txt");
  EXPECT_EQ(cell(decomposed, 1, Qt::ToolTipRole), QStringLiteral("Composed (NFC) form"));

  // Column 0 shows bytes that are not UTF-8 as backslash-x escapes, so the raw name stays
  // readable.
  EXPECT_EQ(cell(cp932, 0, Qt::DisplayRole), QStringLiteral("\\x83e\\x83X\\x83g.txt"));
  EXPECT_EQ(cell(cp932, 1, Qt::DisplayRole), QStringLiteral("\u30C6\u30B9\u30C8.txt"));
  EXPECT_EQ(cell(cp932, 1, Qt::ToolTipRole), QStringLiteral("Decoded from CP932"));

  EXPECT_EQ(cell(undecodable, 0, Qt::DisplayRole), QStringLiteral("name\\x81.txt"));
  // No proposal for the undecodable name. Run stays enabled anyway because the other two rows have
  // proposals.
  EXPECT_EQ(model->Entry(rowOf(undecodable)).proposedName, "");
  // Short enough for the column; the tooltip says why and what to try. KOI8-R
  // and CP866 read every byte, so such a name is ambiguous, never decoded.
  EXPECT_EQ(cell(undecodable, 1, Qt::DisplayRole), QStringLiteral("(unchanged: encoding unclear)"));
  EXPECT_TRUE(
      cell(undecodable, 1, Qt::ToolTipRole).startsWith(QStringLiteral("The name is not UTF-8")));
  EXPECT_TRUE(cell(undecodable, 1, Qt::ToolTipRole).contains(QStringLiteral("Decode as")));
  EXPECT_TRUE(w->PushButtonRun->isEnabled());

  // Tooltips are produced when data() is called, so switching language changes them with no
  // reload.
  L10n::SetActiveLanguage("ja");
  EXPECT_EQ(cell(decomposed, 1, Qt::ToolTipRole),
            QStringLiteral("\u5408\u6210\u6E08\u307F\uFF08NFC\uFF09\u306E\u5F62"));
  EXPECT_EQ(cell(cp932, 1, Qt::ToolTipRole),
            QStringLiteral("CP932\u304B\u3089\u30C7\u30B3\u30FC\u30C9"));
  L10n::SetActiveLanguage("en");

  // Renaming goes from the bytes on disk to the decoded and composed names.
  w->PushButtonRun->click();
  struct stat st;
  EXPECT_EQ(::lstat((dir + "Caf\xC3\xA9.txt").c_str(), &st), 0);
  EXPECT_EQ(::lstat((dir + "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.txt").c_str(), &st), 0);
  EXPECT_NE(::lstat((dir + cp932).c_str(), &st), 0);
  EXPECT_EQ(::lstat((dir + undecodable).c_str(), &st), 0);
  EXPECT_FALSE(w->PushButtonRun->isEnabled());
}

// A row's "Decode as" menu, opened as a right click opens it: the name is read
// in the chosen encoding, the choice outlives a rule toggle and a reload, and
// "Leave as is" leaves the bytes undecoded (a mojibake name unrepaired).
TEST_F(WindowTest, DecodeAsMenuReadsTheRowInTheChosenEncoding) {
  // Files are made from raw bytes, as in the previous test. The plain UTF-8 name gets no Decode as
  // menu at all.
  MainWindow* w = OpenWindow();
  const std::string dir = files_.path().toStdString() + "/";
  // «辞.txt» in CP932, which CP1252 (Ž«) and CP866 read about as well.
  const std::string ambiguous = "\x8E\xAB.txt";
  // «ファイル.txt» in CP932 bytes shown as CP437: «âtâ@âCâï.txt».
  const std::string mojibake =
      "\xC3\xA2t\xC3\xA2@\xC3\xA2"
      "C\xC3\xA2\xC3\xAF.txt";
  const std::string plain = "plain.txt";
  for (const std::string& name : {ambiguous, mojibake, plain}) {
    const int fd = ::open((dir + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    ::close(fd);
  }
  w->TakeIn({dir + ambiguous, dir + mojibake, dir + plain});
  TargetListModel* model = w->Targets();
  ASSERT_EQ(model->rowCount(), 3);
  // Exact byte match on the current name. It returns -1 when no row has that name.
  auto rowOf = [&](const std::string& name) {
    for (int r = 0; r < model->rowCount(); ++r) {
      if (model->Entry(r).currentName == name) return r;
    }
    return -1;
  };
  auto cell = [&](const std::string& name, int role) {
    return model->data(model->index(rowOf(name), 1), role).toString();
  };
  // The submenu's item texts, and the checked one.
  auto items = [](QMenu* menu) {
    QStringList texts;
    QString checked;
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      texts << a->text();
      if (a->isChecked()) checked = a->text();
    }
    return std::make_pair(texts, checked);
  };
  // Finds the "Decode as" action in a row menu and returns its submenu, or nullptr when there is
  // none.
  auto submenuOf = [](QMenu* menu) -> QMenu* {
    for (QAction* a : menu->actions()) {
      if (a->text() == QStringLiteral("Decode as")) return a->menu();
    }
    return nullptr;
  };
  // Triggers the first submenu action with that text. It returns false when the text is absent,
  // which the callers assert against.
  auto choose = [&](QMenu* submenu, const QString& text) {
    for (QAction* a : submenu->actions()) {
      if (a->text() == text) {
        a->trigger();
        return true;
      }
    }
    return false;
  };

  ASSERT_EQ(model->Entry(rowOf(ambiguous)).note, NameNote::Ambiguous);
  EXPECT_EQ(cell(ambiguous, Qt::DisplayRole), QStringLiteral("(unchanged: encoding unclear)"));
  EXPECT_TRUE(cell(ambiguous, Qt::ToolTipRole).contains(QStringLiteral("Decode as")));
  // DecodeMenu returns nullptr for a row with nothing to decode.
  EXPECT_EQ(w->ListBoxName->DecodeMenu(rowOf(plain)), nullptr) << "nothing to decode";

  // A right click on the ambiguous row pops up its menu: the readings that
  // came close, none chosen yet.
  const QPoint at = w->ListBoxName->visualRect(model->index(rowOf(ambiguous), 1)).center();
  QContextMenuEvent click(QContextMenuEvent::Mouse, at,
                          w->ListBoxName->viewport()->mapToGlobal(at));
  // A real context-menu event on the viewport. The popup shows asynchronously, so QTRY_VERIFY
  // polls activePopupWidget until it appears.
  QApplication::sendEvent(w->ListBoxName->viewport(), &click);
  QMenu* popup = nullptr;
  QTRY_VERIFY((popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
  QMenu* submenu = submenuOf(popup);
  ASSERT_NE(submenu, nullptr);
  // Before any choice: the close readings in this order, then Leave as is, with none checked.
  EXPECT_EQ(items(submenu),
            std::make_pair(QStringList{"CP932", "CP1252", "CP866", "Leave as is"}, QString()));
  ASSERT_TRUE(choose(submenu, QStringLiteral("CP932")));
  popup->close();
  // Choosing an encoding gives the row a proposal and a "Decoded from" tooltip, which enables Run.
  EXPECT_EQ(model->Entry(rowOf(ambiguous)).proposedName, "\xE8\xBE\x9E.txt");
  EXPECT_EQ(cell(ambiguous, Qt::ToolTipRole), QStringLiteral("Decoded from CP932"));
  EXPECT_TRUE(w->PushButtonRun->isEnabled());

  // The choice stays with the row through a rule toggle and a reload.
  RuleSidebarModel* rules = w->ListBox1->Rules();
  // Unchecking sidebar row 14 reruns the simulation, and Reload reads the items again. The chosen
  // decoding must survive both.
  rules->setData(rules->index(14, 1), Qt::Unchecked, Qt::CheckStateRole);
  w->Reload();
  EXPECT_EQ(model->Entry(rowOf(ambiguous)).proposedName, "\xE8\xBE\x9E.txt");
  // The caller owns the returned menu, hence the unique_ptr.
  std::unique_ptr<QMenu> menu(w->ListBoxName->DecodeMenu(rowOf(ambiguous)));
  ASSERT_NE(menu, nullptr);
  submenu = submenuOf(menu.get());
  ASSERT_NE(submenu, nullptr);
  // Decoded, it offers every encoding that reads the bytes, the chosen one checked.
  const auto [decodedTexts, decodedChecked] = items(submenu);
  EXPECT_TRUE(decodedTexts.contains(QStringLiteral("CP866")))
      << decodedTexts.join(',').toStdString();
  EXPECT_EQ(decodedChecked, QStringLiteral("CP932"));
  // Leave as is drops the proposal. The row then names that choice in its display text and its
  // tooltip.
  ASSERT_TRUE(choose(submenu, QStringLiteral("Leave as is")));
  EXPECT_EQ(model->Entry(rowOf(ambiguous)).proposedName, "");
  EXPECT_EQ(cell(ambiguous, Qt::DisplayRole), QStringLiteral("(unchanged: left as is)"));
  EXPECT_EQ(
      cell(ambiguous, Qt::ToolTipRole),
      QStringLiteral("The name is not UTF-8 and is left as it is, as chosen under Decode as."));

  // The mojibake row offers the repairs its characters allow.
  ASSERT_EQ(model->Entry(rowOf(mojibake)).proposedName,
            "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB.txt");
  EXPECT_EQ(cell(mojibake, Qt::ToolTipRole), QStringLiteral("Repaired: CP932 shown as CP437"));
  // The mojibake row is repaired by default, and its menu checks that repair. Leave as is turns
  // the row's note to None and removes the proposal.
  menu.reset(w->ListBoxName->DecodeMenu(rowOf(mojibake)));
  ASSERT_NE(menu, nullptr);
  submenu = submenuOf(menu.get());
  ASSERT_NE(submenu, nullptr);
  const auto [repairTexts, repairChecked] = items(submenu);
  EXPECT_TRUE(repairTexts.contains(QStringLiteral("CP866 shown as CP437")))
      << repairTexts.join(',').toStdString();
  EXPECT_EQ(repairChecked, QStringLiteral("CP932 shown as CP437"));
  ASSERT_TRUE(choose(submenu, QStringLiteral("Leave as is")));
  EXPECT_EQ(model->Entry(rowOf(mojibake)).note, NameNote::None);
  EXPECT_EQ(model->Entry(rowOf(mojibake)).proposedName, "");

  // The first action of the row menu follows the active language.
  L10n::SetActiveLanguage("ja");
  menu.reset(w->ListBoxName->DecodeMenu(rowOf(mojibake)));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->actions().value(0)->text(),
            QStringLiteral("\u6587\u5B57\u30B3\u30FC\u30C9\u3092\u6307\u5B9A\u3057\u3066"
                           "\u30C7\u30B3\u30FC\u30C9"));
  L10n::SetActiveLanguage("en");
}

// CP866 «список.txt» happens to be valid UTF-8 (two Sundanese signs): the row
// is decoded, and its menu offers the encodings and "Leave as is", also once
// left as is.
TEST_F(WindowTest, ANameThatOnlyFormsUtf8IsDecodedAndCanBeLeft) {
  // Bytes that happen to form valid UTF-8 are still decoded as CP866. Leaving them as is keeps the
  // menu available, so the decoding can be chosen again.
  MainWindow* w = OpenWindow();
  const std::string dir = files_.path().toStdString() + "/";
  const std::string name = "\xE1\xAF\xA8\xE1\xAE\xAA.txt";
  const int fd = ::open((dir + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);
  w->TakeIn({dir + name});
  TargetListModel* model = w->Targets();
  ASSERT_EQ(model->rowCount(), 1);
  EXPECT_EQ(model->Entry(0).proposedName,
            "\xD1\x81\xD0\xBF\xD0\xB8\xD1\x81\xD0\xBE\xD0\xBA.txt");  // список.txt
  EXPECT_EQ(model->data(model->index(0, 1), Qt::ToolTipRole).toString(),
            QStringLiteral("Decoded from CP866"));
  auto texts = [](QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) {
      if (a->text() != QStringLiteral("Decode as")) continue;
      for (QAction* item : a->menu()->actions()) {
        if (!item->isSeparator()) out << item->text() + (item->isChecked() ? "*" : "");
      }
    }
    return out;
  };
  // Entries are marked with * when checked: CP866 must be checked at first.
  std::unique_ptr<QMenu> menu(w->ListBoxName->DecodeMenu(0));
  ASSERT_NE(menu, nullptr);
  QStringList offered = texts(menu.get());
  EXPECT_TRUE(offered.contains(QStringLiteral("CP866*"))) << offered.join(',').toStdString();
  EXPECT_TRUE(offered.contains(QStringLiteral("Leave as is"))) << offered.join(',').toStdString();
  // The model-level form of Leave as is. The reload reruns the simulation, which then gives no
  // proposal.
  model->SetDecodeChoice(0, LegacyEncoding::Choice::None, LegacyEncoding::Repair::None);
  w->Reload();
  EXPECT_EQ(model->Entry(0).proposedName, "");
  menu.reset(w->ListBoxName->DecodeMenu(0));
  ASSERT_NE(menu, nullptr) << "the way back to the decoding";
  offered = texts(menu.get());
  EXPECT_TRUE(offered.contains(QStringLiteral("CP866"))) << offered.join(',').toStdString();
  EXPECT_TRUE(offered.contains(QStringLiteral("Leave as is*"))) << offered.join(',').toStdString();
}

// Items taken in from one folder of CP932 names: the short one that alone is
// ambiguous is read as the others are. A reload keeps it so.
TEST_F(WindowTest, AnAmbiguousNameIsReadAsTheOtherNamesOfItsFolder) {
  // A name that is ambiguous alone is read as CP932 when taken in together with other CP932 names
  // from the same folder. The reading holds both before and after a Reload.
  MainWindow* w = OpenWindow();
  const std::string dir = files_.path().toStdString() + "/";
  const std::string ambiguous = "\x8E\xAB.txt";                    // «辞.txt»
  const std::vector<std::string> names = {"\x8E\x91\x97\xBF.txt",  // 資料.txt
                                          "\x93\x8C\x8B\x9E.jpg",  // 東京.jpg
                                          ambiguous};
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    const int fd = ::open((dir + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    ::close(fd);
    paths.push_back(dir + name);
  }
  // The other files already exist on disk at this point, yet the name stays ambiguous. The reading
  // is therefore drawn from the items taken in together, not from the folder's contents.
  w->TakeIn({dir + ambiguous});
  ASSERT_EQ(w->Targets()->rowCount(), 1);
  EXPECT_EQ(w->Targets()->Entry(0).note, NameNote::Ambiguous) << "alone in the list";

  // This TakeIn replaces the single row with all three items.
  w->TakeIn(paths);
  TargetListModel* model = w->Targets();
  ASSERT_EQ(model->rowCount(), 3);
  // Pass 0 checks straight after TakeIn. Pass 1 checks after the Reload at the end of pass 0.
  for (int pass = 0; pass < 2; ++pass) {
    for (int r = 0; r < model->rowCount(); ++r) {
      if (model->Entry(r).currentName != ambiguous) continue;
      EXPECT_EQ(model->Entry(r).note, NameNote::Decoded) << pass;
      EXPECT_EQ(model->Entry(r).proposedName, "\xE8\xBE\x9E.txt") << pass;
    }
    w->Reload();
  }
}
