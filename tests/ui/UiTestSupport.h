// Shared helpers of the main-window tests: a temporary preference folder, a
// main window built the way the application builds it, event waiting, drops
// and pop-up menus.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "l10n/Localized.h"
#include "menus/MainMenuBar.h"
#include "platform/Platform.h"
#include "prefs/Preferences.h"
#include "sidebar/RuleSidebar.h"
#include "targets/TargetListModel.h"
#include "windows/MainWindow.h"

namespace uitest {

// Handles events until `done` holds (true) or `timeoutMs` has passed (false).
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
  return QTest::qWaitFor(done, timeoutMs);
}

inline void Pump(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Creates a file (or folder) in `dir` and returns its path.
inline QString MakeFile(const QTemporaryDir& dir, const QString& name, bool folder = false) {
  const QString path = dir.filePath(name);
  if (folder) {
    QDir().mkpath(path);
  } else {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
  }
  return path;
}

// Drops `urls` on `target` the way a drag from a file manager ends.
inline void Drop(QWidget* target, const QList<QUrl>& urls) {
  QMimeData mime;
  mime.setUrls(urls);
  const QPointF at(target->width() / 2.0, target->height() / 2.0);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
}

inline QList<QUrl> Urls(const QStringList& paths) {
  QList<QUrl> urls;
  for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
  return urls;
}

// Runs `onMenu` with the first pop-up menu that opens within `timeoutMs`
// (nullptr when none opens); the callback must close the menu.
inline void WhenMenuOpens(std::function<void(QMenu*)> onMenu, int timeoutMs = 1500) {
  auto* clock = new QElapsedTimer;
  clock->start();
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, clock, onMenu, timeoutMs] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu && menu->isVisible()) {
      poll->stop();
      onMenu(menu);
    } else if (clock->elapsed() > timeoutMs) {
      poll->stop();
      onMenu(nullptr);
    } else {
      return;
    }
    poll->deleteLater();
    delete clock;
  });
  poll->start();
}

// Chooses the item with `tag` (item data) in an open pop-up menu.
inline void Choose(QMenu* menu, int tag) {
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator() && action->data().toInt() == tag) {
      menu->setActiveAction(action);
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(menu, &press);
      return;
    }
  }
  menu->close();
}

// Turns the warnings of QAbstractItemModelTester (category qt.modeltest) into
// test failures while it is alive.
class ModelTesterFailures {
 public:
  ModelTesterFailures() { previous_ = qInstallMessageHandler(&Handle); }
  ~ModelTesterFailures() { qInstallMessageHandler(previous_); }

 private:
  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (context.category != nullptr && std::string_view(context.category) == "qt.modeltest" &&
        type >= QtWarningMsg) {
      ADD_FAILURE() << "model tester: " << text.toStdString();
      return;
    }
    if (previous_ != nullptr) previous_(type, context, text);
  }
  static inline QtMessageHandler previous_ = nullptr;
};

// Settings in a temporary folder, English, and a fresh main window.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(prefsDir_.isValid());
    ASSERT_TRUE(files_.isValid());
    const std::string folder = prefsDir_.path().toStdString();
    Preferences::SetAppDataFolderProvider([folder] { return folder; });
    Preferences::SetKeyStateProvider({});
    Preferences::Prefs.reset();
    Preferences::pPrefsVer = 1;
    Preferences::pWindowLTWH.clear();
    Preferences::pChecks.clear();
    Preferences::pIsShowDescription = true;
    L10n::SetActiveLanguage("en");
    Platform::SetRevealFunction([this](const std::string& path, const Platform::RevealFailed&) {
      revealed_.push_back(path);
    });
    Platform::SetKeyboardStateFunction([] { return Qt::KeyboardModifiers(); });
  }

  void TearDown() override {
    window_.reset();
    Platform::SetRevealFunction({});
    Platform::SetKeyboardStateFunction({});
    L10n::SetActiveLanguage("en");
  }

  MainWindow* OpenWindow() {
    window_ = std::make_unique<MainWindow>();
    // Both list models are checked against the model contract for the whole
    // test; a violation fails the test through ModelTesterFailures.
    for (QAbstractItemModel* model :
         {static_cast<QAbstractItemModel*>(window_->Targets()),
          static_cast<QAbstractItemModel*>(window_->ListBox1->Rules())}) {
      new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Warning,
                                   model);
    }
    window_->show();
    WaitUntil([this] { return window_->isVisible(); });
    QApplication::processEvents();
    return window_.get();
  }

  QTemporaryDir prefsDir_;
  QTemporaryDir files_;
  ModelTesterFailures modelTester_;
  std::unique_ptr<MainWindow> window_;
  std::vector<std::string> revealed_;
};

// A window test whose undo journals go to a temporary folder too.
class JournalWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(state_.isValid());
    savedState_ = qgetenv("XDG_STATE_HOME");
    hadState_ = qEnvironmentVariableIsSet("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", state_.path().toUtf8());
  }
  void TearDown() override {
    WindowTest::TearDown();
    if (hadState_) {
      qputenv("XDG_STATE_HOME", savedState_);
    } else {
      qunsetenv("XDG_STATE_HOME");
    }
  }

  // The row of the item now named `name`, or -1.
  int RowNamed(const MainWindow* w, const QString& name) {
    for (int row = 0; row < w->Targets()->rowCount(); ++row) {
      if (QString::fromStdString(w->Targets()->Entry(row).currentName) == name) return row;
    }
    return -1;
  }
  MainMenuBar* Bar(MainWindow* w) { return qobject_cast<MainMenuBar*>(w->menuBar()); }

  QTemporaryDir state_;
  QByteArray savedState_;
  bool hadState_ = false;
};

}  // namespace uitest
