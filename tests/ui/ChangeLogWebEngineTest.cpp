/*
 * Tests the change-log window built on a Qt WebEngine view: at most one window, a fresh id in
 * every reopened address, its size and placement, the injected script that blocks the page's
 * context menu, and which menu items it enables. The suite sets the base to a loopback port where
 * nothing listens, so the requested address is only inspected. When a page must really load, local
 * HTML is put in with setHtml. TearDown closes the window and waits until Instance is null, so
 * each test's ShowChangeLog builds a new window. Undo and redo state comes back from the page
 * asynchronously, so those checks poll until it settles.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include "menus/MainMenuBar.h"
#include "windows/ChangeLogWindow.h"
#include "windows/WindowPlacement.h"

namespace {

// Nothing listens there, so a test that opens the window sends no traffic
// off this machine.
constexpr char kLoopbackBase[] = "https://127.0.0.1:9";

template <typename Pred>
bool WaitFor(Pred pred, int ms) {
  // Keeps the event loop running until pred is true or ms have passed, and returns false on
  // timeout.
  return QTest::qWaitFor(pred, ms);
}

void CloseChangeLog() {
  // Closing is not instant, so Instance is polled for up to 5 s until it is null.
  if (ChangeLogWindow* w = ChangeLogWindow::Instance()) w->close();
  WaitFor([] { return ChangeLogWindow::Instance() == nullptr; }, 5000);
}

const QString kPath = QStringLiteral("/app-page/assets/change-log/quillane-change-log.html");

class ChangeLogWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Set once, before any window exists, so every address built in the suite uses the loopback
    // base.
    qputenv(ChangeLogWindow::kBaseEnvironmentVariable, kLoopbackBase);
  }
  void TearDown() override { CloseChangeLog(); }
};

TEST_F(ChangeLogWindowTest, OneWindowAtMostAndNoReloadWhenShownAgain) {
  ChangeLogWindow* first = ChangeLogWindow::ShowChangeLog();
  ASSERT_NE(first, nullptr);
  const QUrl address = first->RequestedAddress();
  EXPECT_EQ(address.scheme(), "https");
  EXPECT_EQ(address.path(), kPath);

  int loads = 0;
  // Counts page loads from here on. A second ShowChangeLog must return the same window without
  // starting a load.
  QObject::connect(first->HTMLViewer1(), &QWebEngineView::loadStarted, [&loads] { ++loads; });
  EXPECT_EQ(ChangeLogWindow::ShowChangeLog(), first);
  // Lets any queued load begin before the count is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(first->RequestedAddress(), address);
  EXPECT_EQ(loads, 0);

  int windows = 0;
  // Counts every top-level ChangeLogWindow, so that a second hidden window would also be caught.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<ChangeLogWindow*>(w)) ++windows;
  EXPECT_EQ(windows, 1);
}

TEST_F(ChangeLogWindowTest, ReopeningAsksForANewUuid) {
  const QUrl first = ChangeLogWindow::ShowChangeLog()->RequestedAddress();
  CloseChangeLog();
  ASSERT_EQ(ChangeLogWindow::Instance(), nullptr);
  const QUrl second = ChangeLogWindow::ShowChangeLog()->RequestedAddress();

  // Only the query differs. A 36-character query with no '=' is the bare id placed straight after
  // '?'.
  EXPECT_EQ(first.adjusted(QUrl::RemoveQuery), second.adjusted(QUrl::RemoveQuery));
  EXPECT_EQ(first.toString(QUrl::RemoveQuery), QString::fromLatin1(kLoopbackBase) + kPath);
  EXPECT_EQ(first.query().size(), 36);
  EXPECT_FALSE(first.query().contains('='));
  EXPECT_NE(first.query(), second.query());
}

TEST_F(ChangeLogWindowTest, WindowShapeAndPlacement) {
  ChangeLogWindow* w = ChangeLogWindow::ShowChangeLog();
  EXPECT_EQ(w->windowTitle(), "Change Log");
  EXPECT_EQ(w->minimumSize(), QSize(64, 64));
  EXPECT_EQ(w->maximumSize(), QSize(32000, 32000));
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

  const QRect area = WindowPlacement::GetWindowScreen(w)->availableGeometry();
  const QRect frame = w->frameGeometry();
  // Top-left at (20, 20) is expected only when a frame of this size fits there; on any screen the
  // frame must still lie inside the available area.
  if (area.contains(QRect(20, 20, frame.width(), frame.height()))) {
    EXPECT_EQ(frame.topLeft(), QPoint(20, 20));
  }
  EXPECT_TRUE(area.contains(frame));

  // The web view fills the content below the menu bar and follows resizing.
  auto fills = [w] {
    const QRect view = w->HTMLViewer1()->geometry();
    return view.left() == 0 && view.right() == w->width() - 1 && view.bottom() == w->height() - 1;
  };
  EXPECT_TRUE(fills());
  w->resize(600, 400);
  QCoreApplication::processEvents();
  EXPECT_EQ(w->size(), QSize(600, 400));
  EXPECT_TRUE(fills());
  // A 10×10 request is raised to the 64×64 minimum, and the view must still fill the window.
  w->resize(10, 10);
  QCoreApplication::processEvents();
  EXPECT_GE(w->width(), 64);
  EXPECT_GE(w->height(), 64);
  EXPECT_TRUE(fills());
}

TEST_F(ChangeLogWindowTest, PageGetsTheContextMenuScript) {
  ChangeLogWindow* w = ChangeLogWindow::ShowChangeLog();
  const QList<QWebEngineScript> scripts = w->HTMLViewer1()->page()->scripts().toList();
  // Exactly one script must be present, and its source must match this text character for
  // character.
  ASSERT_EQ(scripts.size(), 1);
  EXPECT_EQ(
      scripts.first().sourceCode(),
      "document.addEventListener(\"contextmenu\", function(e){ e.preventDefault(); }, false);");
}

TEST_F(ChangeLogWindowTest, MenusActOnTheChangeLogInFront) {
  ChangeLogWindow* w = ChangeLogWindow::ShowChangeLog();
  MainMenuBar* bar = qobject_cast<MainMenuBar*>(w->menuBar());
  // When the window has no MainMenuBar of its own, the shared application bar is asked instead.
  if (!bar) bar = MainMenuBar::ApplicationBar();
  ASSERT_NE(bar, nullptr);
  // The window is passed in, so enabled states are judged for this change log rather than for some
  // other window.
  auto enabled = [&](const char* name) { return bar->ItemEnabledFor(bar->Item(name), w); };
  for (const char* name : {"FileShowInFinder", "FileReload", "WindowAdjustPosition"})
    EXPECT_FALSE(enabled(name)) << name;
  for (const char* name : {"FileClose", "WindowMinimize", "EditCopy", "EditPaste", "EditSelectAll"})
    EXPECT_TRUE(enabled(name)) << name;
  // No maximize button, so no zoom.
  EXPECT_FALSE(enabled("WindowZoom"));

  EXPECT_TRUE(bar->Choose("EditSelectAll", w));
  EXPECT_TRUE(bar->Choose("FileClose", w));
  // FileClose takes effect asynchronously, so the test waits for Instance to clear.
  EXPECT_TRUE(WaitFor([] { return ChangeLogWindow::Instance() == nullptr; }, 5000));
}

// Puts a local page into the view in place of the unreachable address. Needs
// Qt WebEngine to start offscreen (as root it needs --no-sandbox, which the
// test's environment sets).
bool LoadLocalPage(QWebEngineView* view, const QString& html) {
  bool finished = false, ok = false;
  // The lambda captures locals by reference, so the connection is removed before they go out of
  // scope.
  auto connection = QObject::connect(view, &QWebEngineView::loadFinished, [&](bool success) {
    finished = true;
    ok = success;
  });
  // The page's base URL is the loopback address, so anything resolved against it stays on this
  // machine.
  view->setHtml(html, QUrl(QStringLiteral("https://127.0.0.1:9/")));
  WaitFor([&] { return finished; }, 30000);
  QObject::disconnect(connection);
  // False if no load finished within 30 s or the load reported failure.
  return finished && ok;
}

TEST_F(ChangeLogWindowTest, ScriptSuppressesContextMenuInLoadedPage) {
  ChangeLogWindow* w = ChangeLogWindow::ShowChangeLog();
  QWebEngineView* view = w->HTMLViewer1();
  ASSERT_TRUE(LoadLocalPage(view, "<html><body><p id='p'>Change log</p></body></html>"))
      << "the web engine did not load a page";

  QVariant prevented;
  bool answered = false;
  // Dispatches a cancelable contextmenu event at the paragraph and returns defaultPrevented. That
  // value is true only if the injected listener called preventDefault.
  view->page()->runJavaScript(
      QStringLiteral("(function(){ var e = new MouseEvent('contextmenu', {bubbles: true, "
                     "cancelable: true}); document.getElementById('p').dispatchEvent(e); "
                     "return e.defaultPrevented; })()"),
      [&](const QVariant& v) {
        prevented = v;
        answered = true;
      });
  ASSERT_TRUE(WaitFor([&] { return answered; }, 10000));
  EXPECT_EQ(prevented, QVariant(true));
}

// Runs a script in the page and waits for it to finish.
void RunScript(QWebEngineView* view, const QString& script) {
  bool done = false;
  // The result is ignored; the wait is only so the script's edits are in place before the next
  // check.
  view->page()->runJavaScript(script, [&done](const QVariant&) { done = true; });
  WaitFor([&] { return done; }, 10000);
}

TEST_F(ChangeLogWindowTest, UndoAndRedoFollowThePage) {
  ChangeLogWindow* w = ChangeLogWindow::ShowChangeLog();
  QWebEngineView* view = w->HTMLViewer1();
  ASSERT_TRUE(LoadLocalPage(view, "<html><body><textarea id='t'></textarea></body></html>"));
  MainMenuBar* bar = qobject_cast<MainMenuBar*>(w->menuBar());
  if (!bar) bar = MainMenuBar::ApplicationBar();
  ASSERT_NE(bar, nullptr);
  auto enabled = [&](const char* name) { return bar->ItemEnabledFor(bar->Item(name), w); };
  // The page answers asynchronously: keep asking until the state settles.
  auto settle = [&](auto pred) {
    QElapsedTimer asked;
    asked.start();
    w->RefreshEditState();
    return WaitFor(
        [&] {
          if (asked.elapsed() > 100) {
            w->RefreshEditState();
            asked.restart();
          }
          return pred();
        },
        5000);
  };

  EXPECT_TRUE(settle([&] { return !enabled("EditUndo") && !enabled("EditRedo"); }))
      << "a fresh page has nothing to undo or redo";

  // Focuses the textarea and inserts text through execCommand, so the edit is recorded on the
  // page's undo stack.
  RunScript(view,
            "var t = document.getElementById('t'); t.focus();"
            "document.execCommand('insertText', false, 'abc');");
  EXPECT_TRUE(settle([&] { return enabled("EditUndo"); }));
  EXPECT_FALSE(enabled("EditRedo"));

  EXPECT_TRUE(bar->Choose("EditUndo", w));
  EXPECT_TRUE(settle([&] { return enabled("EditRedo"); })) << "undone, so redo is possible";

  // A new edit after an undo must clear redo.
  RunScript(view, "document.execCommand('insertText', false, 'x');");
  EXPECT_TRUE(settle([&] { return !enabled("EditRedo"); })) << "a new edit clears redo";
}

}  // namespace
