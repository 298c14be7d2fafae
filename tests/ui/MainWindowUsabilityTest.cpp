// The main window without a mouse and for reading: focus order, the sidebar
// and the gear by keyboard, menu mnemonics, accessible names, drops that
// never move, placement once the frame is known, tooltips for cut texts,
// descriptions in the interface language, check boxes in the dark
// appearance, and the message when no file manager answers.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
// qt_handleKeyEvent: Qt's own entry for typing a key into a window as the
// window system does; shortcuts and mnemonics are looked up on the way.
#include <QTest>
#include <QToolTip>
#include <QWindow>

#include "UiTestSupport.h"
#include "engine/RuleCatalogue.h"
#include "menus/MainMenuBar.h"
#include "platform/ItemViewExtras.h"
#include "prefs/PreferenceFile.h"
#include "sidebar/RuleDescriptions.h"
#include "sidebar/RuleSidebar.h"
#include "targets/TargetListModel.h"
#include "targets/TargetListView.h"
#include "windows/SettingButton.h"
#include "windows/WindowPlacement.h"

using uitest::WindowTest;

namespace {

// A key typed on the keyboard: through the window system, so shortcuts and
// mnemonics are looked up as for a real key.
void Type(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // The native window exists only once the window has been created, so the assert stops the helper
  // before keys go nowhere; as a gtest ASSERT in a void function it returns from this helper only,
  // not from the calling test.
  QWindow* handle = window->windowHandle();
  ASSERT_NE(handle, nullptr);
  // A press and then a release are sent, as a real keystroke makes, and processEvents lets the
  // focus change or menu opening settle before the caller looks at the result.
  qt_handleKeyEvent(handle, QEvent::KeyPress, key, modifiers);
  qt_handleKeyEvent(handle, QEvent::KeyRelease, key, modifiers);
  QApplication::processEvents();
}

// Asks for activation and waits until the application reports this very window as active,
// returning false if the wait ends first; callers assert on it because keys typed into an inactive
// window would not reach its focus widget.
bool Activate(QWidget* window) {
  window->activateWindow();
  return uitest::WaitUntil([window] { return QApplication::activeWindow() == window; });
}

// Reads the proposed new name of a target row from the window's model, turned from std::string
// into a QString so it compares directly with QStringLiteral values.
QString Proposal(const MainWindow* w, int row) {
  return QString::fromStdString(w->Targets()->Entry(row).proposedName);
}

// The tooltip a view shows for the cell at `index`, or empty.
QString ToolTipAt(QAbstractItemView* view, const QModelIndex& index) {
  // Any tooltip left from an earlier call is hidden first, waiting up to 2000 ms, so that
  // isVisible afterwards answers only for this cell and an old tooltip is never read as the
  // answer.
  QToolTip::hideText();
  uitest::WaitUntil([] { return !QToolTip::isVisible(); }, 2000);
  // The cell's centre in viewport coordinates; the help event takes both this local point and the
  // same point on the screen.
  const QPoint at = view->visualRect(index).center();
  QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
  // The event goes straight to the viewport, where the item view receives it; if no tooltip is
  // visible after it, the result is an empty string.
  QApplication::sendEvent(view->viewport(), &help);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Scans the area row by row, clipped on the right and bottom to the image size, and stops at the
// first exact match; for example a 30-pixel-wide strip at x=0 in an image 20 pixels wide checks
// only x 0 to 19.
bool HasPixel(const QImage& image, const QRect& area, const QColor& colour) {
  for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y) {
    for (int x = area.left(); x <= area.right() && x < image.width(); ++x) {
      // The comparison is exact, so a blended shade of the colour does not count as a hit.
      if (QColor(image.pixel(x, y)) == colour) return true;
    }
  }
  return false;
}

}  // namespace

// Two files are dropped first so that Run is enabled; Qt never gives focus to a disabled widget,
// so with an empty list Run would drop out of the Tab order.
TEST_F(WindowTest, TabVisitsTheListOnceThenRenameSidebarAndGear) {
  MainWindow* w = OpenWindow();
  uitest::Drop(w, uitest::Urls({uitest::MakeFile(files_, QStringLiteral("a b.txt")),
                                uitest::MakeFile(files_, QStringLiteral("c d.txt"))}));
  ASSERT_TRUE(w->PushButtonRun->isEnabled());
  ASSERT_TRUE(Activate(w));
  // Starting on the target list checks that one Tab leaves it instead of stepping through its
  // cells; the expected ring is then Run, sidebar, gear and back to the list.
  w->ListBoxName->setFocus(Qt::OtherFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), w->ListBoxName);

  const std::vector<QWidget*> forward = {w->PushButtonRun, w->ListBox1, w->SettingButton1,
                                         w->ListBoxName};
  for (QWidget* expected : forward) {
    Type(w, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), expected)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                        : "none");
  }
  // From the list, Shift+Tab must go back to the gear, so the order also holds backwards across
  // the wrap.
  Type(w, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), w->SettingButton1);
}

TEST_F(WindowTest, KeyboardSwitchesRulesInTheSidebarAndAClickStillFocusesTheList) {
  MainWindow* w = OpenWindow();
  uitest::Drop(w, uitest::Urls({uitest::MakeFile(files_, QStringLiteral("a b.TXT"))}));
  // With everything at its defaults "a b.TXT" becomes "a_b.txt"; when row 14 is unticked below it
  // becomes "a b.txt", so row 14 is the rule that replaces the space, while the lowercase
  // extension comes from another rule.
  ASSERT_EQ(Proposal(w, 0), QStringLiteral("a_b.txt"));
  ASSERT_TRUE(Activate(w));
  w->PushButtonRun->setFocus(Qt::OtherFocusReason);
  // Arriving by Tab must already select row 0, giving the arrow keys a starting row and filling
  // Label1 with a description.
  Type(w, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), w->ListBox1);
  EXPECT_EQ(w->ListBox1->SelectedRow(), 0) << "a rule is selected on arrival";
  EXPECT_FALSE(w->Label1->text().isEmpty());

  // Fourteen Down presses from row 0 land on row 14.
  for (int i = 0; i < 14; ++i) Type(w, Qt::Key_Down);
  ASSERT_EQ(w->ListBox1->SelectedRow(), 14);
  // Right must neither move the selection nor take the focus out of the sidebar.
  Type(w, Qt::Key_Right);  // no column of its own to move to
  EXPECT_EQ(w->ListBox1->SelectedRow(), 14);

  RuleSidebarModel* rules = w->ListBox1->Rules();
  // Space toggles the tick of the selected row: the marker in column 0 goes with it, the proposal
  // is computed again and Hit drops, while the selection and the focus stay where they were; a
  // second Space puts everything back.
  Type(w, Qt::Key_Space);
  EXPECT_FALSE(rules->Checked(14));
  EXPECT_EQ(rules->data(rules->index(14, 0)).toString(), QString()) << "marker follows";
  EXPECT_EQ(Proposal(w, 0), QStringLiteral("a b.txt")) << "the simulation ran";
  EXPECT_FALSE(rules->Hit(14));
  EXPECT_EQ(w->ListBox1->SelectedRow(), 14);
  EXPECT_EQ(QApplication::focusWidget(), w->ListBox1);
  Type(w, Qt::Key_Space);
  EXPECT_TRUE(rules->Checked(14));
  EXPECT_EQ(rules->data(rules->index(14, 0)).toString(), RuleSidebarModel::kMarker);
  EXPECT_EQ(Proposal(w, 0), QStringLiteral("a_b.txt"));
  EXPECT_TRUE(rules->Hit(14));

  // A click on a rule's label selects it and hands the focus to the list.
  const QPoint label = w->ListBox1->visualRect(rules->index(3, 1)).center() + QPoint(40, 0);
  QMouseEvent press(QEvent::MouseButtonPress, label, w->ListBox1->viewport()->mapToGlobal(label),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w->ListBox1->viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, label,
                      w->ListBox1->viewport()->mapToGlobal(label), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w->ListBox1->viewport(), &release);
  EXPECT_EQ(w->ListBox1->SelectedRow(), 3);
  EXPECT_EQ(QApplication::focusWidget(), w->ListBoxName);
}

// The gear is focused with TabFocusReason, as when reached by keyboard, and each key opens its
// menu anew.
TEST_F(WindowTest, GearOpensItsMenuWithSpaceOrReturn) {
  MainWindow* w = OpenWindow();
  EXPECT_EQ(w->SettingButton1->toolTip(), QStringLiteral("Settings"));
  for (int key : {Qt::Key_Space, Qt::Key_Return}) {
    ASSERT_TRUE(Activate(w));
    w->SettingButton1->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), w->SettingButton1);
    int items = -1;
    // items stays -1 until the callback runs, which is what the wait checks; the callback closes
    // the menu so the next key starts with no menu open. QMenu::actions counts separators as
    // actions too, so the expected 9 includes any separators.
    uitest::WhenMenuOpens([&items](QMenu* menu) {
      if (!menu) return;
      items = static_cast<int>(menu->actions().size());
      menu->close();
    });
    Type(w, key);
    EXPECT_TRUE(uitest::WaitUntil([&items] { return items >= 0; })) << key;
    EXPECT_EQ(items, 9) << key;
  }
}

TEST_F(WindowTest, ControlsHaveAccessibleNames) {
  struct Case {
    const char* lang;
    const char* list;
    const char* sidebar;
    const char* gear;
  } cases[] = {
      {"en", "Files and folders to rename", "Rules", "Settings"},
      {"ja", "名称を変更するファイルとフォルダ", "ルール", "設定"},
  };
  // The language is set before the window opens, and window_.reset() closes it so that the next
  // case builds a new window in the next language; the gear's accessible name and its tooltip must
  // be the same text.
  for (const Case& c : cases) {
    L10n::SetActiveLanguage(c.lang);
    MainWindow* w = OpenWindow();
    EXPECT_EQ(w->ListBoxName->accessibleName(), QString::fromUtf8(c.list)) << c.lang;
    EXPECT_EQ(w->ListBox1->accessibleName(), QString::fromUtf8(c.sidebar)) << c.lang;
    EXPECT_EQ(w->SettingButton1->accessibleName(), QString::fromUtf8(c.gear)) << c.lang;
    EXPECT_EQ(w->SettingButton1->toolTip(), QString::fromUtf8(c.gear)) << c.lang;
    EXPECT_EQ(w->PushButtonRun->accessibleName(),
              QString::fromStdString(Localized::kRename(c.lang)))
        << c.lang;
    window_.reset();
  }
}

TEST_F(WindowTest, AltLetterAndF10OpenTheMenus) {
  // Skipped where the window has no menu bar of its own, or where menus are not reached by a
  // mnemonic letter.
  if (Platform::MenuBarIsShared() || !Platform::MenusHaveMnemonics())
    GTEST_SKIP() << "no menu bar of the window's own, reached by Alt+letter";
  MainWindow* w = OpenWindow();
  auto* bar = qobject_cast<MainMenuBar*>(w->menuBar());
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(Activate(w));
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* menu;
  } cases[] = {
      {Qt::Key_F10, Qt::NoModifier, "FileMenu"}, {Qt::Key_F, Qt::AltModifier, "FileMenu"},
      {Qt::Key_E, Qt::AltModifier, "EditMenu"},  {Qt::Key_W, Qt::AltModifier, "WindowMenu"},
      {Qt::Key_H, Qt::AltModifier, "HelpMenu"},
  };
  // F10 and Alt+F must both open the File menu; each open popup is closed and the window made
  // active again so that the next key reaches the window, not a popup left over.
  for (const Case& c : cases) {
    Type(w, c.key, c.modifiers);
    QMenu* expected = bar->Menu(QString::fromLatin1(c.menu));
    EXPECT_TRUE(uitest::WaitUntil([expected] {
      return QApplication::activePopupWidget() == expected;
    })) << c.menu;
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    uitest::WaitUntil([] { return QApplication::activePopupWidget() == nullptr; });
    ASSERT_TRUE(Activate(w));
  }
}

// Expected choice: copy whenever copy is possible, even if move is proposed; link when only move
// and link are offered; refusal when move is the only action. For example possible Move|Link with
// Move proposed gives Link.
TEST_F(WindowTest, DropsAreTakenAsCopiesNeverAsMoves) {
  struct Case {
    const char* what;
    Qt::DropActions possible;
    Qt::DropAction proposed;
    Qt::DropAction accepted;  // IgnoreAction: refused
  } cases[] = {
      {"move proposed, copy possible", Qt::CopyAction | Qt::MoveAction | Qt::LinkAction,
       Qt::MoveAction, Qt::CopyAction},
      {"copy proposed", Qt::CopyAction | Qt::MoveAction, Qt::CopyAction, Qt::CopyAction},
      {"move or link only", Qt::MoveAction | Qt::LinkAction, Qt::MoveAction, Qt::LinkAction},
      {"move only", Qt::MoveAction, Qt::MoveAction, Qt::IgnoreAction},
  };
  MainWindow* w = OpenWindow();
  const QString path = uitest::MakeFile(files_, QStringLiteral("kept.txt"));
  for (const Case& c : cases) {
    // Emptying the list first means that one row afterwards shows that this case's drop alone
    // added the file.
    w->TakeIn({});
    QMimeData mime;
    mime.setUrls(uitest::Urls({path}));
    const QPoint at(w->width() / 2, w->height() / 2);
    // The enter event comes first, as in a real drag; accepting it is what tells the source that a
    // drop may follow here.
    QDragEnterEvent enter(at, c.possible, &mime, Qt::LeftButton, Qt::NoModifier);
    enter.setDropAction(c.proposed);
    QApplication::sendEvent(w, &enter);
    EXPECT_EQ(enter.isAccepted(), c.accepted != Qt::IgnoreAction) << c.what;
    // The drop carries the same proposed action; when accepted, dropAction must report the
    // window's own choice, never Move.
    QDropEvent drop(QPointF(at), c.possible, &mime, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(c.proposed);
    QApplication::sendEvent(w, &drop);
    if (c.accepted == Qt::IgnoreAction) {
      EXPECT_FALSE(drop.isAccepted()) << c.what;
      EXPECT_EQ(w->Targets()->rowCount(), 0) << c.what;
    } else {
      EXPECT_TRUE(drop.isAccepted()) << c.what;
      EXPECT_EQ(drop.dropAction(), c.accepted) << c.what;
      EXPECT_EQ(w->Targets()->rowCount(), 1) << c.what;
    }
  }
}

// Saved bounds that fit the screen as a content area but not with the title
// bar and frame around them: once shown, the frame lies inside.
TEST_F(WindowTest, PlacementIsCheckedAgainOnceTheFrameIsKnown) {
  // The available area leaves out the screen's panels; both saved rectangles fit inside it only as
  // a content area, so once the title bar and frame are added the window must have been moved
  // inside again.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    const char* what;
    QRect saved;
  } cases[] = {
      {"at the screen's corner", QRect(area.x(), area.y(), 750, 520)},
      {"as large as the screen", area},
  };
  for (const Case& c : cases) {
    // Saved bounds are written in left, top, width, height order both to the preference file and
    // to pWindowLTWH before the window opens and reads them.
    Preferences::Initialize("quillane");
    const std::vector<std::int64_t> ltwh = {c.saved.x(), c.saved.y(), c.saved.width(),
                                            c.saved.height()};
    Preferences::Prefs->Set("WindowLTWH",
                            PreferenceFile::Value::array({ltwh[0], ltwh[1], ltwh[2], ltwh[3]}));
    Preferences::pWindowLTWH = ltwh;
    MainWindow* w = OpenWindow();
    // With a window manager the frame comes a moment after the window shows.
    uitest::Pump(300);
    const QRect frame = w->windowHandle()->frameGeometry();
    // A frame equal to the window's geometry means there is no decoration to check; the window is
    // closed before skipping.
    if (frame == w->geometry()) {
      window_.reset();
      GTEST_SKIP() << "this platform puts no frame around windows";
    }
    EXPECT_TRUE(area.contains(frame)) << c.what << ": frame " << frame.x() << "," << frame.y()
                                      << " " << frame.width() << "x" << frame.height();
    // WindowPlacement::WindowFrame must report the same frame as the window system does, so that
    // the bounds saved later match what is on the screen.
    const WindowPlacement::Rect seen = WindowPlacement::WindowFrame(w);
    EXPECT_EQ(seen, (WindowPlacement::Rect{frame.x(), frame.y(), frame.width(), frame.height()}));
    window_.reset();
  }
}

TEST_F(WindowTest, CutRuleLabelsShowTheirWholeTextAsTooltip) {
  MainWindow* w = OpenWindow();
  RuleSidebarModel* rules = w->ListBox1->Rules();
  const QModelIndex longLabel = rules->index(2, 1);
  const QModelIndex shortLabel = rules->index(14, 1);  // "Replace - Spaces"
  // At the default width the short label fits and shows no tooltip.
  EXPECT_EQ(ToolTipAt(w->ListBox1, shortLabel), QString()) << "fits: no tooltip";

  w->ListBox1->resize(140, w->ListBox1->height());
  // processEvents lets the layout run again, so visualRect and the cutting of the text follow the
  // new 140-pixel width.
  QApplication::processEvents();
  EXPECT_EQ(ToolTipAt(w->ListBox1, longLabel), longLabel.data().toString());
  // The marker column never shows a tooltip, even in a row whose label is cut.
  EXPECT_EQ(ToolTipAt(w->ListBox1, rules->index(2, 0)), QString()) << "the marker has none";
}

TEST_F(WindowTest, LongNamesShowWholeInTheirTooltipInEitherColumn) {
  MainWindow* w = OpenWindow();
  // The long name has 154 characters: 17 in front, 120 times x and 17 at the end.
  const QString longName = QStringLiteral("a very long name ") + QString(120, u'x') +
                           QStringLiteral(" with its end.txt");
  uitest::Drop(w, uitest::Urls({uitest::MakeFile(files_, longName),
                                uitest::MakeFile(files_, QStringLiteral("b c.txt"))}));
  ASSERT_EQ(w->Targets()->rowCount(), 2);
  TargetListModel* model = w->Targets();
  // The row order of the model is not assumed; the long row is the one whose current name is
  // longer than 20 characters, since "b c.txt" has 7.
  const int longRow = model->Entry(0).currentName.size() > 20 ? 0 : 1;
  const int shortRow = 1 - longRow;
  for (int column : {0, 1}) {
    const QModelIndex cut = model->index(longRow, column);
    const QString tip = ToolTipAt(w->ListBoxName, cut);
    // Wrapped to fit the screen: line breaks stand in for spaces or join parts.
    auto bare = [](QString text) { return text.remove(u'\n').remove(u' '); };
    // Spaces and line breaks are removed on both sides before comparing, and startsWith allows the
    // tooltip to carry more text after the name.
    EXPECT_TRUE(bare(tip).startsWith(bare(cut.data().toString())))
        << column << ": " << tip.toStdString();
    const QModelIndex fits = model->index(shortRow, column);
    // For the short name the tooltip may be empty or hold other text, but never the name itself.
    EXPECT_FALSE(ToolTipAt(w->ListBoxName, fits).contains(fits.data().toString()))
        << "short name in column " << column;
  }
}

TEST(RuleDescriptionTexts, EnglishForTheEnglishInterfaceJapaneseUnchanged) {
  // Rows 0 to 19 each need an English text that differs from the Japanese one, with at most 3
  // lines of at most 130 characters, and no code unit from U+3000 upwards, where CJK punctuation
  // begins.
  for (int row = 0; row < 20; ++row) {
    const QString en = RuleDescriptions::ForRow(row, "en");
    const QString ja = RuleDescriptions::ForRow(row, "ja");
    ASSERT_FALSE(en.isEmpty()) << row;
    EXPECT_NE(en, ja) << row;
    const QStringList lines = en.split(u'\n');
    EXPECT_LE(lines.size(), 3) << row;
    for (const QString& line : lines) EXPECT_LE(line.size(), 130) << row;
    for (QChar c : en) EXPECT_LT(c.unicode(), 0x3000) << row << " has Japanese";
  }
  EXPECT_EQ(RuleDescriptions::ForRow(14, "ja"),
            QStringLiteral("空白文字をアンダースコアに置換します。"));
  EXPECT_EQ(RuleDescriptions::ForRow(12, "ja"),
            QStringLiteral("英数字：全角→欧字\nアンダースコア：全角→欧字\n仮名 半角→全角"));
  // Row 12's English text keeps the same three lines as its Japanese text.
  EXPECT_EQ(RuleDescriptions::ForRow(12, "en").split(u'\n').size(), 3);
  // Rows outside 0 to 19, such as 20 or -1, give an empty text.
  EXPECT_EQ(RuleDescriptions::ForRow(20, "en"), QString());
  EXPECT_EQ(RuleDescriptions::ForRow(-1, "ja"), QString());
}

// Descriptions belong to the rule's description key, not to a row.
TEST(RuleDescriptionTexts, LookedUpByTheRulesKey) {
  // For each catalogue rule the lookup by key must give text in both languages, and the lookup by
  // the rule's row must give the same text.
  for (const RuleCatalogue::Rule& rule : RuleCatalogue::Rules()) {
    for (const char* lang : {"en", "ja"}) {
      const QString text = RuleDescriptions::For(rule.descriptionKey, lang);
      EXPECT_FALSE(text.isEmpty()) << rule.id << " " << lang;
      EXPECT_EQ(RuleDescriptions::ForRow(static_cast<int>(rule.row), lang), text) << rule.id;
    }
  }
  EXPECT_EQ(RuleDescriptions::For("ck19.description", "ja"),
            QStringLiteral("空白文字をアンダースコアに置換します。"));
  // An unknown key and an empty key both give an empty text.
  EXPECT_EQ(RuleDescriptions::For("ck1", "en"), QString());
  EXPECT_EQ(RuleDescriptions::For("", "en"), QString());
}

TEST_F(WindowTest, DescriptionFollowsTheInterfaceLanguage) {
  for (const char* lang : {"en", "ja"}) {
    L10n::SetActiveLanguage(lang);
    MainWindow* w = OpenWindow();
    // Selecting row 14 by code must refresh Label1 with that row's text in the active language.
    w->ListBox1->SelectRow(14);
    EXPECT_EQ(w->Label1->text(), RuleDescriptions::ForRow(14, lang)) << lang;
    window_.reset();
  }
}

TEST_F(WindowTest, UntickedCheckBoxesHaveABorderInTheDarkAppearance) {
  // The application palette is kept here and set back at the end so that the dark colours do not
  // carry over into later tests.
  const QPalette saved = QApplication::palette();
  QPalette dark = saved;
  dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
  dark.setColor(QPalette::Base, QColor(0x1F, 0x1F, 0x1F));
  dark.setColor(QPalette::Button, QColor(0x30, 0x30, 0x30));
  QApplication::setPalette(dark);
  MainWindow* w = OpenWindow();
  uitest::Drop(w, uitest::Urls({uitest::MakeFile(files_, QStringLiteral("a.txt"))}));
  // Row 0 is unticked through CheckStateRole so that its box is drawn in the unticked style.
  w->Targets()->setData(w->Targets()->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
  QApplication::processEvents();
  const QColor border = ItemViewExtras::UncheckedBorderColor();

  // grab draws the viewport into a pixmap; the image then uses viewport coordinates, the same ones
  // as visualRect.
  const QImage list = w->ListBoxName->viewport()->grab().toImage();
  const QRect row0 = w->ListBoxName->visualRect(w->Targets()->index(0, 0));
  // Only a 30-pixel strip at the left of the cell is searched, where the check box is expected.
  EXPECT_TRUE(HasPixel(list, QRect(row0.left(), row0.top(), 30, row0.height()), border));

  const QImage sidebar = w->ListBox1->viewport()->grab().toImage();
  RuleSidebarModel* rules = w->ListBox1->Rules();
  // Row 16 starts unticked, which the border check below relies on; row 15 serves as the ticked
  // case, which must not show the border colour.
  ASSERT_FALSE(rules->Checked(16));
  const QRect off = w->ListBox1->visualRect(rules->index(16, 1));
  EXPECT_TRUE(HasPixel(sidebar, QRect(off.left(), off.top(), 30, off.height()), border));
  const QRect on = w->ListBox1->visualRect(rules->index(15, 1));
  EXPECT_FALSE(HasPixel(sidebar, QRect(on.left(), on.top(), 30, on.height()), border))
      << "ticked boxes keep their look";
  window_.reset();
  QApplication::setPalette(saved);
}

TEST_F(WindowTest, ShowInFinderSaysSoWhenNoFileManagerAnswers) {
  // When a file manager is registered on the session bus, the item may be shown through it
  // whatever opener is set, so the test cannot check the message and is skipped.
  const bool fileManagerOnBus = QDBusConnection::sessionBus().isConnected() &&
                                QDBusConnection::sessionBus().interface()->isServiceRegistered(
                                    QStringLiteral("org.freedesktop.FileManager1"));
  if (fileManagerOnBus) GTEST_SKIP() << "a file manager answers on this desktop's session bus";
  MainWindow* w = OpenWindow();
  const QString path = uitest::MakeFile(files_, QStringLiteral("shown.txt"));
  // Clearing the reveal function leaves the folder opener chosen in each case as the only way
  // tried.
  Platform::SetRevealFunction({});
  struct Case {
    const char* opener;
    bool message;
  } cases[] = {
      {"/nonexistent/folder-opener", true},  // cannot start
      {"false", true},                       // nothing could open the folder
      {"true", false},                       // the folder opened
  };
  // An opener that cannot start and one that exits with failure must both bring up the message;
  // one that exits with success must not.
  for (const Case& c : cases) {
    Platform::SetFolderOpener(QString::fromLatin1(c.opener));
    w->ShowInFinder(path.toStdString());
    auto message = [w] {
      return w->findChild<QMessageBox*>(QStringLiteral("NoFileManagerMessage"));
    };
    if (c.message) {
      // Waits up to 5000 ms for the message, found by its object name; after closing it the test
      // waits until the window no longer has it, so the next case cannot find the old box.
      ASSERT_TRUE(uitest::WaitUntil([&] { return message() && message()->isVisible(); }, 5000))
          << c.opener;
      EXPECT_EQ(message()->text(),
                QStringLiteral("No file manager answered, so the item cannot be shown."));
      message()->close();
      uitest::WaitUntil([&] { return message() == nullptr; });
    } else {
      // Waiting 500 ms gives a late message time to appear before its absence is checked.
      uitest::Pump(500);
      EXPECT_EQ(message(), nullptr) << c.opener;
    }
  }
  // The default opener is put back so that later tests do not run with "true".
  Platform::SetFolderOpener({});
}
