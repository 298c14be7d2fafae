// The change-log window without a browser engine: the page fetched with Qt
// Network into a text browser, the note when it cannot be fetched, links
// handed to the user's browser.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

#include "l10n/Localized.h"
#include "menus/MainMenuBar.h"
#include "windows/ChangeLogWindow.h"
#include "windows/WindowPlacement.h"

namespace {

// Nothing listens there, so a test that opens the window sends no traffic
// off this machine and the fetch fails at once.
constexpr char kLoopbackBase[] = "https://127.0.0.1:9";
const QString kPath = QStringLiteral("/app-page/assets/change-log/quillane-change-log.html");

// Fails the test if the window still exists after 5 s, and otherwise returns once Instance is
// null.
void CloseChangeLog() {
  if (ChangeLogWindow* w = ChangeLogWindow::Instance()) w->close();
  EXPECT_TRUE(QTest::qWaitFor([] { return ChangeLogWindow::Instance() == nullptr; }, 5000));
}

// Takes the URLs that would go to the user's browser.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  // Registers this object for the four schemes, so QDesktopServices::openUrl calls Open instead of
  // starting a browser.
  UrlCatcher() {
    for (const char* scheme : {"https", "http", "file", "mailto"})
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
  }
  // Unregisters every scheme, so that later opens do not reach a destroyed object.
  ~UrlCatcher() override {
    for (const char* scheme : {"https", "http", "file", "mailto"})
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  }
  // URLs in the order they were handed over.
  QList<QUrl> opened;
 public slots:
  void Open(const QUrl& url) { opened.append(url); }
};

class ChangeLogWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Nothing listens on the loopback port, so every fetch in the suite fails without reaching
    // another machine.
    qputenv(ChangeLogWindow::kBaseEnvironmentVariable, kLoopbackBase);
  }
  void TearDown() override {
    CloseChangeLog();
    // Puts back English because the first test switches to Japanese, and a failure there could
    // leave Japanese set.
    L10n::SetActiveLanguage("en");
  }
};

TEST_F(ChangeLogWindowTest, UnreachablePageGivesTheNoteWithTheAddress) {
  struct Row {
    const char* language;
    const char* heading;
  };
  // The expected heading of the failure note in each language. Each row opens a fresh window so
  // the note is built in that row's language.
  const Row rows[] = {{"en", "The change log could not be loaded"},
                      {"ja", "変更履歴を読み込めませんでした"}};
  for (const Row& row : rows) {
    L10n::SetActiveLanguage(row.language);
    ChangeLogWindow* w = ChangeLogWindow::ShowChangeLog();
    EXPECT_EQ(w->RequestedAddress().toString(QUrl::RemoveQuery),
              QString::fromLatin1(kLoopbackBase) + kPath);
    // Allows up to 30 s for the failed fetch to move the state to Unavailable.
    ASSERT_TRUE(QTest::qWaitFor(
        [w] { return w->State() == ChangeLogWindow::PageState::Unavailable; }, 30000))
        << row.language;
    const QString text = w->HTMLViewer1()->toPlainText();
    EXPECT_TRUE(text.contains(QString::fromUtf8(row.heading))) << text.toStdString();
    // The full address, to open by hand.
    EXPECT_TRUE(text.contains(w->RequestedAddress().toString())) << text.toStdString();
    CloseChangeLog();
  }
}

TEST_F(ChangeLogWindowTest, OneWindowAtMostAndNoFetchWhenShownAgain) {
  ChangeLogWindow* first = ChangeLogWindow::ShowChangeLog();
  // Waits for the first fetch to end, so that a Loading state afterwards could only come from a
  // second fetch.
  ASSERT_TRUE(QTest::qWaitFor(
      [first] { return first->State() != ChangeLogWindow::PageState::Loading; }, 30000));
  const QUrl address = first->RequestedAddress();
  EXPECT_EQ(ChangeLogWindow::ShowChangeLog(), first);
  QCoreApplication::processEvents();
  EXPECT_EQ(first->RequestedAddress(), address);
  EXPECT_NE(first->State(), ChangeLogWindow::PageState::Loading) << "fetched again";
  int windows = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<ChangeLogWindow*>(w)) ++windows;
  EXPECT_EQ(windows, 1);

  // Closed and opened again, it asks with a fresh id.
  CloseChangeLog();
  const QUrl second = ChangeLogWindow::ShowChangeLog()->RequestedAddress();
  EXPECT_EQ(address.adjusted(QUrl::RemoveQuery), second.adjusted(QUrl::RemoveQuery));
  // 36 is the length of the id in its 8-4-4-4-12 form.
  EXPECT_EQ(address.query().size(), 36);
  EXPECT_NE(address.query(), second.query());
}

TEST_F(ChangeLogWindowTest, WindowShapeMenuBarAndViewerFillingIt) {
  ChangeLogWindow* w = ChangeLogWindow::ShowChangeLog();
  EXPECT_EQ(w->windowTitle(), "Change Log");
  // A new window opens at 600×400.
  EXPECT_EQ(w->size(), QSize(600, 400));
  EXPECT_EQ(w->minimumSize(), QSize(64, 64));
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  // The menu bar is either the window's own MainMenuBar or the shared application bar.
  EXPECT_TRUE(qobject_cast<MainMenuBar*>(w->menuBar()) != nullptr ||
              MainMenuBar::ApplicationBar() != nullptr);

  const QRect area = WindowPlacement::GetWindowScreen(w)->availableGeometry();
  EXPECT_TRUE(area.contains(w->frameGeometry()));
  auto fills = [w] {
    const QRect view = w->HTMLViewer1()->geometry();
    return view.left() == 0 && view.right() == w->width() - 1 && view.bottom() == w->height() - 1;
  };
  EXPECT_TRUE(fills());
  w->resize(10, 10);
  QCoreApplication::processEvents();
  EXPECT_GE(w->width(), 64);
  EXPECT_TRUE(fills());
}

TEST_F(ChangeLogWindowTest, FetchedPageIsShownAndItsLinksGoToTheBrowser) {
  // Installed before the window opens, so no link can reach a real browser.
  UrlCatcher browser;
  ChangeLogWindow* w = ChangeLogWindow::ShowChangeLog();
  const QUrl base(QStringLiteral("https://example.org/app-page/assets/change-log/page.html"));
  // Shift_JIS, declared by the page itself: "変更" in its bytes.
  w->ShowPage(QByteArray("<html><head><meta charset=\"Shift_JIS\"></head><body>"
                         "<h1 id=\"top\">4.1.0 \x95\xCF\x8D\x58</h1>"
                         "<a href=\"notes.html\">notes</a> <a href=\"#top\">top</a>"
                         "<a href=\"file:///etc/passwd\">local</a></body></html>"),
              base);
  EXPECT_EQ(w->State(), ChangeLogWindow::PageState::Shown);
  EXPECT_TRUE(w->HTMLViewer1()->toPlainText().contains(QStringLiteral("4.1.0 変更")))
      << w->HTMLViewer1()->toPlainText().toStdString();

  // Relative links are resolved against the page; a link within the page
  // scrolls; a local file is never opened.
  QTextBrowser* view = w->HTMLViewer1();
  // Emits anchorClicked directly, as a click would. notes.html is resolved against the base into
  // the change-log folder. #top only scrolls, and the file link is dropped, so exactly one URL
  // reaches the catcher.
  emit view->anchorClicked(QUrl(QStringLiteral("notes.html")));
  emit view->anchorClicked(QUrl(QStringLiteral("#top")));
  emit view->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
  ASSERT_EQ(browser.opened.size(), 1);
  EXPECT_EQ(browser.opened[0].toString(),
            "https://example.org/app-page/assets/change-log/notes.html");
  // The page is still shown after the clicks.
  EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("4.1.0")));
}

TEST_F(ChangeLogWindowTest, PageCannotLoadLocalFiles) {
  // An image named by a relative path would be read from the working folder.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("local.png"))));
  const QString cwd = QDir::currentPath();
  // Moves the working folder to the image's folder, so the relative src would find the file if
  // local reading were allowed.
  QDir::setCurrent(dir.path());
  ChangeLogWindow* w = ChangeLogWindow::ShowChangeLog();
  w->ShowPage("<html><body><img src=\"local.png\"><img src=\"" +
                  QUrl::fromLocalFile(dir.filePath(QStringLiteral("local.png"))).toEncoded() +
                  "\"></body></html>",
              QUrl(QStringLiteral("https://example.org/page.html")));
  QTextDocument* doc = w->HTMLViewer1()->document();
  // Asks the document for both image resources, by relative and by absolute file URL; each must
  // come back with no bytes and no image.
  const QVariant relative = doc->resource(QTextDocument::ImageResource, QUrl("local.png"));
  const QVariant absolute = doc->resource(
      QTextDocument::ImageResource, QUrl::fromLocalFile(dir.filePath(QStringLiteral("local.png"))));
  // Restored before the checks, so a failing expectation cannot leave the working folder changed.
  QDir::setCurrent(cwd);
  for (const QVariant& loaded : {relative, absolute}) {
    EXPECT_TRUE(loaded.toByteArray().isEmpty());
    EXPECT_TRUE(loaded.value<QImage>().isNull());
  }
}

TEST_F(ChangeLogWindowTest, EditMenuCopiesAndSelectsButChangesNothing) {
  ChangeLogWindow* w = ChangeLogWindow::ShowChangeLog();
  w->ShowPage("<p>Change log</p>", QUrl(QStringLiteral("https://example.org/")));
  MainMenuBar* bar = qobject_cast<MainMenuBar*>(w->menuBar());
  if (!bar) bar = MainMenuBar::ApplicationBar();
  ASSERT_NE(bar, nullptr);
  auto enabled = [&](const char* name) { return bar->ItemEnabledFor(bar->Item(name), w); };
  // With no selection yet, copy is off. The page is read-only, so undo, redo, cut and paste stay
  // off as well.
  for (const char* name : {"EditUndo", "EditRedo", "EditCut", "EditPaste", "EditCopy"})
    EXPECT_FALSE(enabled(name)) << name;
  EXPECT_TRUE(enabled("EditSelectAll"));
  EXPECT_TRUE(bar->Choose("EditSelectAll", w));
  // Select All covers the whole page text, after which copy turns on and paste stays off.
  EXPECT_EQ(w->HTMLViewer1()->textCursor().selectedText(), "Change log");
  EXPECT_TRUE(enabled("EditCopy"));
  EXPECT_FALSE(enabled("EditPaste"));
  EXPECT_TRUE(bar->Choose("FileClose", w));
  EXPECT_TRUE(QTest::qWaitFor([] { return ChangeLogWindow::Instance() == nullptr; }, 5000));
}

}  // namespace

#include "ChangeLogWindowTest.moc"
