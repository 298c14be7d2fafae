// The window as it reads: every control inside a window of the minimum size
// with the rule description whole, what assistive technology is told about
// the gear, the markers and the conflicts, tooltips that fit on the screen,
// a visible keyboard focus, Qt's own texts in Japanese, and the bounds a
// Wayland session keeps.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBoundaryFinder>
#include <QToolTip>

#include "UiTestSupport.h"
#include "app/App.h"
#include "menus/MainMenuBar.h"
#include "platform/FocusRing.h"
#include "platform/ItemViewExtras.h"
#include "sidebar/RuleDescriptions.h"
#include "targets/TargetListView.h"
#include "windows/SettingButton.h"
#include "windows/WindowPlacement.h"

using uitest::WindowTest;

namespace {

// Asks the window system to activate the window, then polls with uitest::WaitUntil until Qt
// reports it as the active window. The result says whether that happened, so callers can assert on
// it before they test focus.
bool Activate(QWidget* window) {
  window->activateWindow();
  return uitest::WaitUntil([window] { return QApplication::activeWindow() == window; });
}

// The visible tooltip widget, or null.
QWidget* ToolTipWidget() {
  // Qt shows a tooltip in a top-level widget of its internal class QTipLabel, so the widget is
  // matched by class name through inherits(). The visibility check skips a tip label that is still
  // there but hidden after an earlier tooltip.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->inherits("QTipLabel") && w->isVisible()) return w;
  }
  return nullptr;
}

// One layout check: the language made active before the window opens, and the width the window is
// resized to with that language.
struct MinimumCase {
  const char* lang;
  int width;
};

// Parameterised over MinimumCase, so the same layout checks run once for each language listed in
// the instantiation below.
class MinimumSizeTest : public WindowTest, public ::testing::WithParamInterface<MinimumCase> {};

// The menu bar lives inside the window on Linux and takes height that the
// layout once counted as free: at the minimum size nothing may be cut.
TEST_P(MinimumSizeTest, EveryControlAndTheWholeDescriptionAreInside) {
  const MinimumCase& c = GetParam();
  L10n::SetActiveLanguage(c.lang);
  MainWindow* w = OpenWindow();
  w->resize(c.width, MainWindow::kMinimumHeight);
  QApplication::processEvents();
  // Both asserts are needed. The first shows that the resize was not clamped by a larger minimum.
  // The second shows that this exact size is the window's minimum, so the checks below test the
  // smallest window there is.
  ASSERT_EQ(w->size(), QSize(c.width, MainWindow::kMinimumHeight));
  ASSERT_EQ(w->minimumSize(), QSize(c.width, MainWindow::kMinimumHeight));
  // The menu bar must be visible and take height, or the case this test is about is not being
  // exercised.
  ASSERT_TRUE(w->menuBar()->isVisible());
  ASSERT_GT(w->menuBar()->height(), 0);

  // The central widget's rectangle in window coordinates. Each control is mapped into the same
  // coordinates before the containment test, so a control pushed down by the menu bar shows up as
  // reaching past this rectangle.
  const QRect inside =
      QRect(w->centralWidget()->mapTo(w, QPoint(0, 0)), w->centralWidget()->size());
  const std::vector<std::pair<const char*, QWidget*>> controls = {
      {"Rename", w->PushButtonRun}, {"gear", w->SettingButton1}, {"sidebar", w->ListBox1},
      {"separator", w->Separator1}, {"description", w->Label1},  {"name", w->LabelAppName},
      {"list", w->ListBoxName}};
  // The failure message gives the control's rectangle and the central area's height, which is
  // enough to see how far a control spills past the bottom.
  for (const auto& [name, control] : controls) {
    const QRect r(control->mapTo(w, QPoint(0, 0)), control->size());
    EXPECT_TRUE(inside.contains(r)) << name << " at " << r.x() << "," << r.y() << " " << r.width()
                                    << "x" << r.height() << " outside " << inside.height();
  }
  // The left column does not overlap: button, sidebar, separator, text.
  EXPECT_GT(w->ListBox1->geometry().top(), w->PushButtonRun->geometry().bottom());
  // geometry() is relative to the parent, so these comparisons only hold for widgets that share a
  // parent.
  EXPECT_GT(w->ListBox1->geometry().top(), w->SettingButton1->geometry().bottom());
  // QRect::bottom() is the last pixel row inside the rectangle. With LE, the sidebar's last row
  // may be the separator's first row, but it may go no further.
  EXPECT_LE(w->ListBox1->geometry().bottom(), w->Separator1->geometry().top());
  // Strict, so at least one pixel row separates the separator from the description.
  EXPECT_LT(w->Separator1->geometry().bottom(), w->Label1->geometry().top());

  // All twenty rules are shown without scrolling.
  EXPECT_GE(w->ListBox1->viewport()->height(), RuleSidebarModel::kRows * RuleSidebar::kRowHeight);
  // The viewport must be at least kRows rows of kRowHeight each. A visible vertical scroll bar
  // would also mean that some rule is out of view.
  EXPECT_FALSE(w->ListBox1->verticalScrollBar()->isVisible());

  // Every description fits whole, among them row 12's three lines.
  const QFontMetrics metrics(w->Label1->font());
  // Selecting a row puts its description in Label1. heightForWidth gives the height the wrapped
  // text needs at the label's current width, and that must not exceed the height the layout gave
  // the label.
  for (int row = 0; row < RuleSidebarModel::kRows; ++row) {
    w->ListBox1->SelectRow(row);
    // ASSERT rather than EXPECT: if the label did not follow the selection, the height check would
    // be measuring the wrong text.
    ASSERT_EQ(w->Label1->text(), RuleDescriptions::ForRow(row)) << row;
    EXPECT_LE(w->Label1->heightForWidth(w->Label1->width()), w->Label1->height())
        << "row " << row << ": " << w->Label1->text().toStdString();
  }
  // Row 12 is the three-line description, so the label must be at least three line spacings of its
  // own font tall. For example, a 17-pixel line spacing requires 51 pixels.
  w->ListBox1->SelectRow(12);
  EXPECT_GE(w->Label1->height(), 3 * metrics.lineSpacing());
}

// The last argument names each instance after its language, as in
// Languages/MinimumSizeTest.EveryControlAndTheWholeDescriptionAreInside/ja, instead of a numeric
// index.
INSTANTIATE_TEST_SUITE_P(Languages, MinimumSizeTest,
                         ::testing::Values(MinimumCase{"en", MainWindow::kMinimumWidth},
                                           MinimumCase{"ja", MainWindow::kMinimumWidthJapanese}),
                         [](const auto& info) { return std::string(info.param.lang); });

TEST_F(WindowTest, GearIsAButtonThatAssistiveTechnologyCanPress) {
  MainWindow* w = OpenWindow();
  // This is the interface a screen reader queries. It must give the Button role, a name that is
  // non-empty and equal to the widget's accessibleName, and the hasPopup state.
  QAccessibleInterface* gear = QAccessible::queryAccessibleInterface(w->SettingButton1);
  ASSERT_NE(gear, nullptr);
  EXPECT_EQ(gear->role(), QAccessible::Button);
  EXPECT_EQ(gear->text(QAccessible::Name), w->SettingButton1->accessibleName());
  EXPECT_FALSE(gear->text(QAccessible::Name).isEmpty());
  EXPECT_TRUE(gear->state().hasPopup);
  // Assistive tools press a control through its action interface, and both the press action and
  // the show-menu action must be offered.
  QAccessibleActionInterface* actions = gear->actionInterface();
  ASSERT_NE(actions, nullptr);
  const QStringList names = actions->actionNames();
  EXPECT_TRUE(names.contains(QAccessibleActionInterface::pressAction()));
  EXPECT_TRUE(names.contains(QAccessibleActionInterface::showMenuAction()));

  // Pressing it opens the settings menu, as a click does.
  for (const QString& action :
       {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::showMenuAction()}) {
    // Both iterations share the same assertions, so the trace labels each failure with the action
    // being tried.
    SCOPED_TRACE(action.toStdString());
    // A new spy for each action, so each count starts at zero and must come out at exactly one.
    QSignalSpy pressed(w->SettingButton1, &SettingButton::Action);
    // Stays -1 when the callback gets no menu, so that case fails the item-count check.
    int items = -1;
    // Registered before doAction, so it is in place when the action opens the menu. The callback
    // closes the menu itself once the items are counted.
    uitest::WhenMenuOpens([&items](QMenu* menu) {
      if (!menu) return;
      items = static_cast<int>(menu->actions().size());
      menu->close();
    });
    actions->doAction(action);
    EXPECT_EQ(pressed.count(), 1);
    // QMenu::actions() also lists separators, so the nine counted here include them.
    EXPECT_EQ(items, 9);
  }
}

// One marker check: the sidebar row, whether the target list is emptied first, and the accessible
// text expected in each language. An empty text means the row has no marker to describe.
struct MarkerCase {
  int row;
  bool listEmpty;
  const char* english;
  const char* japanese;
};

// Row 14 (spaces) changes "a b.txt"; row 0 changes nothing; row 16 is off.
TEST_F(WindowTest, MarkersSayWhetherTheirRuleChangedNames) {
  MainWindow* w = OpenWindow();
  // A name with a space, so the rule at row 14 has something to change.
  const QString file = uitest::MakeFile(files_, QStringLiteral("a b.txt"));
  const MarkerCase cases[] = {
      {14, false, "changed names", "\u540D\u524D\u306E\u5909\u66F4\u3042\u308A"},
      {0, false, "no change", "\u5909\u66F4\u306A\u3057"},
      {16, false, "", ""},
      // An emptied list keeps the hits of the last run, but shows none.
      {14, true, "no change", "\u5909\u66F4\u306A\u3057"},
      {16, true, "", ""},
  };
  // All cases share one window. The file is taken in only while the list is empty, which happens
  // on the first case. The last two cases empty the list with TakeIn({}).
  for (const MarkerCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << c.row << (c.listEmpty ? " empty" : ""));
    if (c.listEmpty) {
      w->TakeIn({});
    } else if (w->Targets()->rowCount() == 0) {
      w->TakeIn({file.toStdString()});
    }
    // Guards the setup: the list is empty exactly when the case asks for it.
    ASSERT_EQ(w->Targets()->rowCount() == 0, c.listEmpty);
    // Row 14 keeps its hit even after the list is emptied, yet its marker then reads as no change.
    // So the marker text depends on the list as well as on Hit.
    ASSERT_EQ(w->ListBox1->Rules()->Hit(14), true);  // the run's hit stays
    for (const char* lang : {"en", "ja"}) {
      L10n::SetActiveLanguage(lang);
      // The case texts are UTF-8, hence fromUtf8. The string_view comparison compares the language
      // code's characters, not the pointers.
      const QString expected =
          QString::fromUtf8(std::string_view(lang) == "en" ? c.english : c.japanese);
      const QModelIndex marker = w->ListBox1->model()->index(c.row, 0);
      // The model index's AccessibleTextRole is the source. The table's accessibility interface
      // must pass that text on unchanged as the cell's Name.
      EXPECT_EQ(marker.data(Qt::AccessibleTextRole).toString(), expected) << lang;
      // What a screen reader reads from the table cell.
      QAccessibleInterface* table = QAccessible::queryAccessibleInterface(w->ListBox1);
      ASSERT_NE(table, nullptr);
      ASSERT_NE(table->tableInterface(), nullptr);
      QAccessibleInterface* cell = table->tableInterface()->cellAt(c.row, 0);
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->text(QAccessible::Name), expected) << lang;
      // The marker glyph itself must never be what a screen reader reads, and that includes row
      // 16, whose expected text is empty.
      EXPECT_NE(cell->text(QAccessible::Name), RuleSidebarModel::kMarker);
      // The colour tells the same as the words.
      EXPECT_EQ(w->ListBox1->MarkerColor(c.row) == RuleSidebar::HitColor(),
                std::string_view(c.english) == "changed names");
    }
    // Back to English after each case, so the next case and later tests start from English.
    L10n::SetActiveLanguage("en");
  }
}

TEST_F(WindowTest, ConflictCellDescribesItsReason) {
  MainWindow* w = OpenWindow();
  // "a b.txt" proposes "a_b.txt", which is taken; "c d.txt" is free.
  const QString taken = uitest::MakeFile(files_, QStringLiteral("a b.txt"));
  // Takes the proposed name; it sits in the folder but is not taken in, so a.b's proposal
  // conflicts with a file outside the list.
  uitest::MakeFile(files_, QStringLiteral("a_b.txt"));
  const QString free = uitest::MakeFile(files_, QStringLiteral("c d.txt"));
  w->TakeIn({taken.toStdString(), free.toStdString()});
  TargetListModel* model = w->Targets();
  // Rows are looked up by current name, so the test does not depend on the model's order. rowOf
  // returns -1 when no entry has that name.
  auto rowOf = [model](const char* name) {
    for (int r = 0; r < model->rowCount(); ++r) {
      if (model->Entry(r).currentName == name) return r;
    }
    return -1;
  };
  // Polled, because the conflict need not be set the moment TakeIn returns.
  ASSERT_TRUE(uitest::WaitUntil(
      [&] { return model->Entry(rowOf("a b.txt")).conflict == Conflict::Exists; }));
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(w->ListBoxName);
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->tableInterface(), nullptr);
  for (const char* lang : {"en", "ja"}) {
    L10n::SetActiveLanguage(lang);
    // The expected reason comes from Localized for the language just made active.
    const QString reason = QString::fromStdString(Localized::Conflict_Exists(lang));
    // Column 1 holds the proposed name, as the Name check below shows.
    const QModelIndex conflicted = model->index(rowOf("a b.txt"), 1);
    EXPECT_EQ(conflicted.data(Qt::AccessibleDescriptionRole).toString(), reason) << lang;
    QAccessibleInterface* cell = table->tableInterface()->cellAt(conflicted.row(), 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Description), reason) << lang;
    // The Name stays the proposal itself and the reason goes only to Description, so a screen
    // reader gives both.
    EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("a_b.txt"));
    // A proposal without a conflict has nothing to describe.
    QAccessibleInterface* plain = table->tableInterface()->cellAt(rowOf("c d.txt"), 1);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->text(QAccessible::Description).isEmpty()) << lang;
  }
  L10n::SetActiveLanguage("en");
}

// Whether `wrapped` is `text` with line breaks added, each in place of a
// space or between two characters.
bool OnlyBreaksAdded(const QString& text, const QString& wrapped) {
  // i walks text and j walks wrapped. A newline in wrapped may replace a space in text, and then
  // both indexes advance. It may also be inserted between two characters, and then only j
  // advances. Any other difference fails. Example: text "ab cd" and wrapped "ab\ncd" meet the
  // space at i=2 against the newline at j=2, both advance, and the result is true. At the end both
  // indexes must be at their ends, so a dropped or added trailing character also fails.
  qsizetype i = 0, j = 0;
  while (i < text.size() && j < wrapped.size()) {
    if (text[i] == wrapped[j]) {
      ++i, ++j;
    } else if (wrapped[j] == u'\n' && text[i] == u' ') {
      ++i, ++j;
    } else if (wrapped[j] == u'\n') {
      ++j;
    } else {
      return false;
    }
  }
  return i == text.size() && j == wrapped.size();
}

struct WrapCase {
  const char* what;
  QString text;
};

// Long names have no spaces; the lines must still fit and lose nothing.
TEST(ToolTipWrapping, LinesFitAndKeepEveryCharacter) {
  const QFontMetrics metrics(QToolTip::font());
  // Thirty average character widths of the tooltip font; an average of 7 pixels gives a maxWidth
  // of 210.
  const int maxWidth = 30 * metrics.averageCharWidth();
  // Each case is too wide for one line. The fourth case repeats one emoji-and-combining-mark
  // sequence forty times, so a break between UTF-16 code units or before a mark would be caught.
  // The last case already holds a newline, which must be kept.
  const WrapCase cases[] = {
      {"313 bytes of ASCII", QString(309, u'x') + QStringLiteral(".txt")},
      {"kana, 3 bytes each", QString(100, QChar(0x3042)) + QStringLiteral(".txt")},
      {"words", QStringLiteral("Another item in this folder already has this name, and a much "
                               "longer sentence follows it so that it has to wrap twice.")},
      {"emoji and combining marks",
       QString(40, QChar(0x20))
           .replace(QChar(0x20), QStringLiteral("\U0001F469\U0001F3FDe\u0301"))},
      {"line breaks kept", QString(80, u'y') + u'\n' + QStringLiteral("Decoded from CP932")},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.what);
    const QString wrapped = ItemViewExtras::WrapToolTip(c.text, metrics, maxWidth);
    const QStringList lines = wrapped.split(u'\n');
    // Every case must wrap into more than one line.
    EXPECT_GT(lines.size(), 1);
    for (const QString& line : lines) {
      // Each line must fit maxWidth and be non-empty; an empty line would mean two breaks in a
      // row.
      EXPECT_LE(metrics.horizontalAdvance(line), maxWidth) << line.toStdString();
      ASSERT_FALSE(line.isEmpty());
      // Never a broken character: no line starts inside a grapheme.
      QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
      EXPECT_TRUE(finder.isAtBoundary()) << line.toStdString();
      // A line that starts with a low surrogate or a non-spacing mark began inside a character
      // that was split from the previous line.
      EXPECT_FALSE(line.front().isLowSurrogate());
      EXPECT_NE(line.front().category(), QChar::Mark_NonSpacing);
    }
    // Finally, nothing may be lost: the wrapped text differs from the original only by added
    // breaks.
    EXPECT_TRUE(OnlyBreaksAdded(c.text, wrapped)) << wrapped.toStdString();
  }
  // A short text stays one line.
  EXPECT_EQ(ItemViewExtras::WrapToolTip(QStringLiteral("Reload"), metrics, maxWidth),
            QStringLiteral("Reload"));
}

TEST_F(WindowTest, LongNameToolTipStaysOnTheScreen) {
  MainWindow* w = OpenWindow();
  // 80 kana and ".txt": 244 bytes, far wider than the screen in one line.
  const QString name = QString(80, QChar(0x30C6)) + QStringLiteral(".txt");
  const QString path = uitest::MakeFile(files_, name);
  w->TakeIn({path.toStdString()});
  ASSERT_EQ(w->Targets()->rowCount(), 1);
  const QModelIndex cell = w->Targets()->index(0, 0);
  QScreen* screen = w->screen();
  ASSERT_NE(screen, nullptr);
  // Precondition: in the tooltip font, the name is wider than half the screen's available width,
  // so on this screen the tooltip has to be wrapped.
  ASSERT_GT(QFontMetrics(QToolTip::font()).horizontalAdvance(name),
            screen->availableGeometry().width() / 2);

  // Clears any earlier tip, so the poll below sees the tip that this event makes.
  QToolTip::hideText();
  const QPoint at = w->ListBoxName->visualRect(cell).center();
  // A synthetic ToolTip help event at the cell's centre, given in both viewport and global
  // coordinates, makes the view handle a tooltip as it would for a hovering mouse.
  QHelpEvent help(QEvent::ToolTip, at, w->ListBoxName->viewport()->mapToGlobal(at));
  QApplication::sendEvent(w->ListBoxName->viewport(), &help);
  ASSERT_TRUE(uitest::WaitUntil([] { return ToolTipWidget() != nullptr; }));
  const QString shown = QToolTip::text();
  // Removing the breaks gives back the exact name, and at least one break must be there.
  EXPECT_EQ(QString(shown).remove(u'\n'), name);
  EXPECT_GT(shown.count(u'\n'), 0);
  const QRect tip = ToolTipWidget()->frameGeometry();
  // The tip's frame must lie within the whole screen and be no wider than ToolTipWidth(screen)
  // plus a 40-pixel allowance.
  EXPECT_TRUE(screen->geometry().contains(tip))
      << tip.x() << "," << tip.y() << " " << tip.width() << "x" << tip.height();
  EXPECT_LE(tip.width(), ItemViewExtras::ToolTipWidth(screen) + 40);
  QToolTip::hideText();
}

// The ring in the highlight colour over the control while it has the focus.
bool HasRing(QWidget* control) {
  // Samples only the middle pixel row, and only the first six pixels (fewer on a narrower
  // control), for an exact match with the active Highlight colour. A ring drawn further in, or
  // blended to another shade, would not be found.
  const QImage image = control->grab().toImage();
  const QColor ring = control->palette().color(QPalette::Active, QPalette::Highlight);
  const int y = image.height() / 2;
  for (int x = 0; x < std::min(image.width(), 6); ++x) {
    if (QColor(image.pixel(x, y)) == ring) return true;
  }
  return false;
}

TEST_F(WindowTest, KeyboardFocusIsDrawnOnTheRenameButtonAndTheList) {
  MainWindow* w = OpenWindow();
  w->TakeIn({uitest::MakeFile(files_, QStringLiteral("a b.txt")).toStdString()});
  ASSERT_TRUE(w->PushButtonRun->isEnabled());
  ASSERT_TRUE(Activate(w));
  // For each control, focus first goes to the gear, so the control starts without focus and
  // without a ring. Focus with the Tab reason must then draw the ring and change the rendered
  // image.
  for (QWidget* control : std::vector<QWidget*>{w->PushButtonRun, w->ListBoxName}) {
    SCOPED_TRACE(control->metaObject()->className());
    w->SettingButton1->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(uitest::WaitUntil([w] { return w->SettingButton1->hasFocus(); }));
    const QImage without = control->grab().toImage();
    EXPECT_FALSE(HasRing(control));
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(uitest::WaitUntil([control] { return control->hasFocus(); }));
    // Lets the updates that follow the focus change run before the image is taken.
    QApplication::processEvents();
    EXPECT_TRUE(HasRing(control));
    // Compared with the image taken before the focus change, so the whole control is checked as
    // well as the sampled pixels.
    EXPECT_NE(control->grab().toImage(), without);
  }
  // The ring takes no clicks and hides from assistive technology.
  QWidget* ring = w->ListBoxName->findChild<QWidget*>(QStringLiteral("FocusRing"));
  ASSERT_NE(ring, nullptr);
  // The ring is the list's child widget named FocusRing, and mouse events must pass through it to
  // the list.
  EXPECT_TRUE(ring->testAttribute(Qt::WA_TransparentForMouseEvents));
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w->ListBoxName);
  ASSERT_NE(list, nullptr);
  // No accessible child of the list may be the ring. A null child passes this check.
  for (int i = 0; i < list->childCount(); ++i) {
    QAccessibleInterface* child = list->child(i);
    EXPECT_FALSE(child && child->object() == ring);
  }
}

// Whether the platform knows the window position, the saved left, top, width and height, and the
// four values expected to be stored.
struct BoundsCase {
  const char* what;
  bool positionKnown;
  std::vector<int64_t> kept;
  std::vector<int64_t> expected;
};

TEST(WaylandBounds, PositionKeptWhereThePlatformReportsNone) {
  const WindowPlacement::Rect window{0, 0, 900, 640};  // Qt's Wayland position is always 0, 0
  // Where the position is known, the window's own bounds are stored. Where it is not, the saved
  // left and top are kept and the window's current size is used; with nothing saved, the window's
  // 0, 0 remains.
  const BoundsCase cases[] = {
      {"X11: the window's own", true, {120, 80, 750, 608}, {0, 0, 900, 640}},
      {"Wayland: saved position, new size", false, {120, 80, 750, 608}, {120, 80, 900, 640}},
      {"Wayland: defaults", false, {10, 50, 600, 400}, {10, 50, 900, 640}},
      {"Wayland: nothing kept", false, {}, {0, 0, 900, 640}},
  };
  for (const BoundsCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WindowPlacement::BoundsToStore(window, c.positionKnown, c.kept), c.expected);
  }
}

TEST_F(WindowTest, ClosingOnWaylandKeepsTheSavedPosition) {
  Preferences::pWindowLTWH = {140, 90, 800, 600};
  MainWindow* w = OpenWindow();
  w->resize(820, 610);
  QApplication::processEvents();
  // Reports an unknown position, as on Wayland, only while the settings are stored. nullopt then
  // restores the platform's own answer, which the last check shows is "known" when running
  // offscreen.
  Platform::SetWindowPositionIsKnown(false);
  w->StoreSettingsOnce();
  Platform::SetWindowPositionIsKnown(std::nullopt);
  // The saved 140, 90 is kept and the size comes from the resize: 820 by 610.
  EXPECT_EQ(Preferences::pWindowLTWH, (std::vector<std::int64_t>{140, 90, 820, 610}));
  EXPECT_TRUE(Platform::WindowPositionIsKnown());  // offscreen reports real positions
}

// Qt's standard buttons and text-field menus speak the interface language.
TEST(QtTranslation, JapaneseLoadsAndEnglishRemovesIt) {
  // Returns false when the translation file is not found, and the test is then skipped rather than
  // failed.
  const bool loaded = App::LoadQtTranslation("ja");
  if (!loaded) {
    GTEST_SKIP() << "qtbase_ja.qm not found in Qt's translations folder "
                    "(Debian package qt6-translations-l10n)";
  }
  // QPlatformTheme supplies the texts of QMessageBox and QDialogButtonBox.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"),
            QString::fromUtf8("\u30AD\u30E3\u30F3\u30BB\u30EB"));
  // These contexts only have to differ from English; their exact text is not fixed.
  EXPECT_NE(QCoreApplication::translate("QMessageBox", "Show Details..."),
            QStringLiteral("Show Details..."));
  EXPECT_NE(QCoreApplication::translate("QLineEdit", "&Paste"), QStringLiteral("&Paste"));
  {
    // A message box built after loading must show the same Cancel text that the direct lookup
    // above returned.
    QMessageBox box(QMessageBox::Information, QStringLiteral("t"), QStringLiteral("x"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(),
              QString::fromUtf8("\u30AD\u30E3\u30F3\u30BB\u30EB"));
  }
  // Loading "en" returns false, and afterwards the lookup gives English again, so the Japanese
  // translator was removed.
  EXPECT_FALSE(App::LoadQtTranslation("en"));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

struct AboutCase {
  const char* lang;
  const char* item;
  const char* version;
};

TEST(AboutTexts, ProductNameAndTranslatedVersion) {
  const AboutCase cases[] = {
      {"en", "About Quillane", "Version 4"},
      {"ja", "Quillane \u306B\u3064\u3044\u3066", "\u30D0\u30FC\u30B8\u30E7\u30F3 4"},
  };
  // The active language is global state, so it is saved here and restored at the end for other
  // tests.
  const std::string before = L10n::ActiveLanguage();
  for (const AboutCase& c : cases) {
    SCOPED_TRACE(c.lang);
    L10n::SetActiveLanguage(c.lang);
    ASSERT_NE(App::Instance(), nullptr);
    // Called after each language switch and before the texts are read. The menu item must match
    // exactly, while the panel text only has to contain the version.
    App::Instance()->localizeAboutMenu();
    EXPECT_EQ(MainMenuBar::AboutText(), QString::fromUtf8(c.item));
    EXPECT_TRUE(MainMenuBar::AboutPanelText().contains(QString::fromUtf8(c.version)))
        << MainMenuBar::AboutPanelText().toStdString();
  }
  L10n::SetActiveLanguage(before);
  // Re-localised after restoring the language, so the About texts match the language that is
  // active again.
  App::Instance()->localizeAboutMenu();
}

}  // namespace
