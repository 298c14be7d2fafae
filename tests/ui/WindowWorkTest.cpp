// The window's file-system work: on the worker behind a modal progress that
// Cancel stops after the item in flight, the keyboard focus after it, Edit >
// Undo only for the list on screen, and counts that say what they count.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stop_token>
#include <thread>
#include <vector>

#include "UiTestSupport.h"
#include "engine/FileSystem.h"
#include "engine/RuleCatalogue.h"
#include "menus/MainMenuBar.h"
#include "sidebar/RuleSidebar.h"
#include "targets/TargetListModel.h"
#include "targets/TargetListView.h"
#include "windows/ModalWork.h"
#include "windows/SettingButton.h"

namespace {

// Opens one at a time, in order, as a test says.
class Gates {
 public:
  void Open(int n) {
    std::lock_guard lock(mutex_);
    opened_ = std::max(opened_, n + 1);
    changed_.notify_all();
  }
  void Wait(int n) {
    std::unique_lock lock(mutex_);
    waiting_ = n;
    changed_.notify_all();
    changed_.wait(lock, [&] { return opened_ > n; });
  }
  int Waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int opened_ = 0;
  int waiting_ = -1;
};

// Runs `step` every 10 ms inside whatever event loop runs, until it returns
// true or the object goes.
class Every10ms {
 public:
  explicit Every10ms(std::function<bool()> step) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this, step] {
      if (step()) timer_.stop();
    });
    timer_.start();
  }

 private:
  QTimer timer_;
};

TEST(ModalWorkTest, BusyAtOnceProgressAfterAPauseAndCancelStopsAfterTheItemInFlight) {
  QWidget window;
  auto* other = new QPushButton(QStringLiteral("other"), &window);
  int otherClicks = 0;
  QObject::connect(other, &QPushButton::clicked, [&] { ++otherClicks; });
  window.show();
  ModalWork work(&window);

  Gates gates;
  std::vector<int> handled;  // written by the worker only until Run returns
  std::atomic<bool> cursorBusyBeforeProgress{false};
  std::atomic<int> ticks{0};
  QElapsedTimer clock;
  qint64 progressAfterMs = -1;
  QString stoppingText;
  gates.Open(0);  // item 0 goes through; item 1 waits
  Every10ms ticker1([&] {
    ++ticks;
    if (gates.Waiting() < 1) return false;
    QDialog* progress = work.Progress();
    if (progress == nullptr) {
      if (QApplication::overrideCursor() != nullptr &&
          QApplication::overrideCursor()->shape() == Qt::BusyCursor) {
        cursorBusyBeforeProgress = true;
      }
      // The program is modal from the start, before the progress shows.
      QTest::mouseClick(other, Qt::LeftButton);
      return false;
    }
    progressAfterMs = clock.elapsed();
    QTest::mouseClick(work.CancelButton(), Qt::LeftButton);
    stoppingText = progress->findChild<QLabel*>()->text();
    gates.Open(1);  // the item in flight ends
    return true;
  });
  clock.start();
  const ModalWork::Result result =
      work.Run(QStringLiteral("Working"), [&](ModalWork::Control& control) {
        control.SetTotal(4);
        for (int item = 0; item < 4; ++item) {
          if (control.Cancelled()) return;
          gates.Wait(item);
          handled.push_back(item);
          control.SetDone(static_cast<std::size_t>(item) + 1);
        }
      });

  EXPECT_EQ(result, ModalWork::Result::Cancelled);
  EXPECT_EQ(handled, (std::vector<int>{0, 1}));
  EXPECT_TRUE(cursorBusyBeforeProgress);
  EXPECT_GE(progressAfterMs, ModalWork::kProgressDelayMs);
  EXPECT_GT(ticks, 10);  // events were handled while the work waited
  EXPECT_EQ(otherClicks, 0);
  EXPECT_EQ(stoppingText, QString::fromStdString(Localized::Work_Stopping()));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(work.Progress(), nullptr);
  EXPECT_FALSE(work.Busy());
  // Input reaches the window again.
  QTest::mouseClick(other, Qt::LeftButton);
  EXPECT_EQ(otherClicks, 1);
}

TEST(ModalWorkTest, ShortWorkShowsNoProgressAndWorkWithoutCancelCannotBeStopped) {
  QWidget window;
  window.show();
  ModalWork work(&window);
  bool ran = false;
  EXPECT_EQ(work.Run(QStringLiteral("Quick"), [&](ModalWork::Control&) { ran = true; }),
            ModalWork::Result::Finished);
  EXPECT_TRUE(ran);

  Gates gates;
  bool sawProgress = false, hadCancel = true;
  Every10ms ticker2([&] {
    QDialog* progress = work.Progress();
    if (progress == nullptr) return false;
    sawProgress = true;
    hadCancel = work.CancelButton() != nullptr;
    QTest::keyClick(progress, Qt::Key_Escape);  // not a cancel here
    gates.Open(0);
    return true;
  });
  bool cancelled = true;
  EXPECT_EQ(work.Run(
                QStringLiteral("Undoing"),
                [&](ModalWork::Control& control) {
                  gates.Wait(0);
                  cancelled = control.Cancelled();
                },
                false),
            ModalWork::Result::Finished);
  EXPECT_TRUE(sawProgress);
  EXPECT_FALSE(hadCancel);
  EXPECT_FALSE(cancelled);
}

// The real volume, with one rename that waits at a gate.
class GatedVolume : public FileSys::FileSystem {
 public:
  explicit GatedVolume(Gates& gates) : gates_(gates) {}
  bool Exists(const std::string& path) override { return FileSys::Real().Exists(path); }
  FileSys::ItemKind KindOf(const std::string& path) override {
    return FileSys::Real().KindOf(path);
  }
  FileSys::FolderId Identify(const std::string& dir) override {
    return FileSys::Real().Identify(dir);
  }
  std::unique_ptr<FileSys::Folder> OpenFolder(const std::string& dir,
                                              const FileSys::FolderId& expected,
                                              FileSys::Error& error) override {
    auto folder = FileSys::Real().OpenFolder(dir, expected, error);
    if (!folder) return nullptr;
    return std::make_unique<Gated>(std::move(folder), *this);
  }
  std::atomic<int> renames{0};

 private:
  class Gated : public FileSys::Folder {
   public:
    Gated(std::unique_ptr<FileSys::Folder> folder, GatedVolume& volume)
        : folder_(std::move(folder)), volume_(volume) {}
    bool Exists(const std::string& name) override { return folder_->Exists(name); }
    std::optional<std::vector<std::string>> Names() override { return folder_->Names(); }
    FileSys::Error RenameNoReplace(const std::string& from, const std::string& to) override {
      volume_.gates_.Wait(volume_.renames++);
      return folder_->RenameNoReplace(from, to);
    }
    bool IgnoresCase(const std::vector<std::string>& names) override {
      return folder_->IgnoresCase(names);
    }
    std::size_t NameMax() override { return folder_->NameMax(); }

   private:
    std::unique_ptr<FileSys::Folder> folder_;
    GatedVolume& volume_;
  };
  Gates& gates_;
};

// Settings and undo journals in temporary folders.
class WindowWorkTest : public uitest::JournalWindowTest {
 protected:
  QString In(const QString& name) const { return files_.filePath(name); }
  bool There(const QString& name) const { return QFileInfo::exists(In(name)); }
  QStringList Files(const QStringList& names) {
    QStringList paths;
    for (const QString& name : names) paths << uitest::MakeFile(files_, name);
    return paths;
  }
  bool UndoEnabled(MainWindow* w) {
    return Bar(w)->ItemEnabledFor(Bar(w)->Item(QStringLiteral("EditUndo")), w);
  }

  // For windows on a volume whose renames wait at gates; they outlive the
  // window.
  Gates gates_;
  GatedVolume volume_{gates_};
};

TEST_F(WindowWorkTest, CancelStopsTheRunAfterTheItemInFlight) {
  Gates& gates = gates_;
  GatedVolume& volume = volume_;
  window_ = std::make_unique<MainWindow>(nullptr, &volume);
  MainWindow* w = window_.get();
  w->show();
  uitest::Drop(w, uitest::Urls(Files({"a.TXT", "b.TXT", "c.TXT", "d.TXT"})));
  ASSERT_EQ(w->Targets()->rowCount(), 4);
  gates.Open(0);  // a.TXT goes through, b.TXT waits
  Every10ms ticker3([&] {
    if (gates.Waiting() < 1 || w->Work()->CancelButton() == nullptr) return false;
    QTest::mouseClick(w->Work()->CancelButton(), Qt::LeftButton);
    gates.Open(1);
    return true;
  });
  w->PushButtonRun->click();

  EXPECT_EQ(volume.renames.load(), 2);
  EXPECT_TRUE(There("a.txt"));
  EXPECT_TRUE(There("b.txt"));
  EXPECT_TRUE(There("c.TXT"));
  EXPECT_TRUE(There("d.TXT"));
  // The rows show it: two renamed, two still proposed, nothing refused.
  ASSERT_GE(RowNamed(w, "b.txt"), 0);
  ASSERT_GE(RowNamed(w, "c.TXT"), 0);
  EXPECT_EQ(w->Targets()->Entry(RowNamed(w, "c.TXT")).proposedName, "c.txt");
  EXPECT_TRUE(w->PushButtonRun->isEnabled());
  EXPECT_EQ(w->RefusalMessage(), nullptr);
  // The part that ran can be undone.
  ASSERT_TRUE(UndoEnabled(w));
  gates.Open(100);
  EXPECT_TRUE(w->UndoLastRun());
  EXPECT_TRUE(There("a.TXT"));
  EXPECT_TRUE(There("b.TXT"));
}

TEST_F(WindowWorkTest, IntakeDuringWorkWaitsForItsEnd) {
  Gates& gates = gates_;
  GatedVolume& volume = volume_;
  window_ = std::make_unique<MainWindow>(nullptr, &volume);
  MainWindow* w = window_.get();
  w->show();
  uitest::Drop(w, uitest::Urls(Files({"e.TXT"})));
  const QStringList later = Files({"f.TXT", "g.TXT"});
  bool droppedDuringWork = false;
  Every10ms ticker4([&] {
    if (gates.Waiting() < 0) return false;
    // A hand-off from another launch arrives while the rename waits.
    w->TakeIn({later[0].toStdString(), later[1].toStdString()});
    droppedDuringWork = w->Targets()->rowCount() == 1;
    gates.Open(0);
    return true;
  });
  QSignalSpy takenIn(w, &MainWindow::takenIn);
  w->PushButtonRun->click();
  EXPECT_TRUE(droppedDuringWork);
  EXPECT_TRUE(There("e.txt"));
  ASSERT_TRUE(takenIn.wait(3000));
  EXPECT_EQ(w->Targets()->rowCount(), 2);
  EXPECT_GE(RowNamed(w, "f.TXT"), 0);
}

// Focus after each way of renaming or re-reading: never into the sidebar,
// and the sidebar's selection and rules stay as they were.
TEST_F(WindowWorkTest, FocusStaysOrGoesToTheListAfterRenameReloadAndGearCommands) {
  struct Case {
    const char* name;
    std::function<void(MainWindow*)> act;
    bool renameStaysEnabled;
    bool changesRules;
  };
  const Case cases[] = {
      {"Rename click", [](MainWindow* w) { w->PushButtonRun->click(); }, false, false},
      {"Rename Space", [](MainWindow* w) { QTest::keyClick(w->PushButtonRun, Qt::Key_Space); },
       false, false},
      {"File > Reload", [](MainWindow* w) { w->HandleMenuItem(QStringLiteral("FileReload")); },
       true, false},
      {"gear: Reload", [](MainWindow* w) { w->SettingMenuCommand(MainWindow::kReload); }, true,
       false},
      {"gear: Turn Off All in List",
       [](MainWindow* w) { w->SettingMenuCommand(MainWindow::kTurnOffAllTargets); }, false, false},
      {"gear: Turn Off All in Sidebar",
       [](MainWindow* w) { w->SettingMenuCommand(MainWindow::kTurnOffAllSidebar); }, false, true},
  };
  MainWindow* w = OpenWindow();
  ASSERT_TRUE(uitest::WaitUntil([w] {
    w->activateWindow();
    return QApplication::activeWindow() == w;
  }));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const QString& name : QDir(files_.path()).entryList(QDir::Files)) {
      QFile::remove(In(name));
    }
    w->ListBox1->Rules()->SetChecks(RuleCatalogue::DefaultChecks());
    uitest::Drop(w, uitest::Urls(Files({"k.TXT", "l.TXT"})));
    ASSERT_TRUE(w->PushButtonRun->isEnabled());
    const RuleCatalogue::Checks checks = w->ListBox1->Rules()->Checks();
    ASSERT_EQ(w->ListBox1->SelectedRow(), -1);
    w->PushButtonRun->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(w->focusWidget(), w->PushButtonRun);

    c.act(w);
    QApplication::processEvents();

    EXPECT_EQ(w->PushButtonRun->isEnabled(), c.renameStaysEnabled);
    EXPECT_EQ(w->focusWidget(), c.renameStaysEnabled ? static_cast<QWidget*>(w->PushButtonRun)
                                                     : static_cast<QWidget*>(w->ListBoxName));
    EXPECT_EQ(w->ListBox1->SelectedRow(), -1);
    const RuleCatalogue::Checks after = w->ListBox1->Rules()->Checks();
    if (!c.changesRules) {
      EXPECT_EQ(after, checks);
    }
    // The next Space does not reach the sidebar either.
    QTest::keyClick(w->focusWidget(), Qt::Key_Space);
    EXPECT_EQ(w->ListBox1->Rules()->Checks(), after);
    EXPECT_EQ(w->ListBox1->SelectedRow(), -1);
  }
}

// Edit > Undo after {nothing, a new intake, a second run}.
TEST_F(WindowWorkTest, UndoTakesBackOnlyRunsMadeFromTheListOnScreen) {
  MainWindow* w = OpenWindow();
  EXPECT_FALSE(UndoEnabled(w));  // nothing run yet
  EXPECT_FALSE(w->UndoLastRun());

  // A run, then a new intake: the first set is not on screen any more.
  uitest::Drop(w, uitest::Urls(Files({"m.TXT", "n.TXT"})));
  w->PushButtonRun->click();
  ASSERT_TRUE(There("m.txt"));
  EXPECT_TRUE(UndoEnabled(w));
  uitest::Drop(w, uitest::Urls(Files({"o.TXT"})));
  EXPECT_FALSE(UndoEnabled(w));
  EXPECT_FALSE(w->UndoLastRun());
  EXPECT_FALSE(Bar(w)->Choose(QStringLiteral("EditUndo"), w));
  EXPECT_TRUE(There("m.txt"));
  EXPECT_TRUE(There("n.txt"));

  // Two runs from the list on screen (spaces kept by the first, replaced by
  // the second): the second is undone first, then the first; then nothing.
  uitest::Drop(w, uitest::Urls(Files({"o p.TXT"})));
  RuleCatalogue::Checks checks = RuleCatalogue::DefaultChecks();
  checks[14] = false;  // Replace - Spaces
  w->ListBox1->Rules()->SetChecks(checks);
  w->RenameSimulation();
  w->PushButtonRun->click();
  ASSERT_TRUE(There("o p.txt"));
  w->ListBox1->Rules()->SetChecks(RuleCatalogue::DefaultChecks());
  w->RenameSimulation();
  ASSERT_TRUE(w->PushButtonRun->isEnabled());
  w->PushButtonRun->click();
  ASSERT_TRUE(There("o_p.txt"));

  EXPECT_TRUE(Bar(w)->Choose(QStringLiteral("EditUndo"), w));
  EXPECT_TRUE(There("o p.txt"));
  EXPECT_FALSE(There("o_p.txt"));
  // The list shows the names as they are on disk again.
  EXPECT_GE(RowNamed(w, "o p.txt"), 0);
  EXPECT_TRUE(UndoEnabled(w));
  EXPECT_TRUE(Bar(w)->Choose(QStringLiteral("EditUndo"), w));
  EXPECT_TRUE(There("o p.TXT"));
  EXPECT_GE(RowNamed(w, "o p.TXT"), 0);
  EXPECT_FALSE(UndoEnabled(w));
  EXPECT_TRUE(There("m.txt"));  // the earlier list's run stays
  EXPECT_EQ(w->UndoMessage(), nullptr);
}

TEST_F(WindowWorkTest, UndoTellsWhatItCouldNotUndoAndShowsTheNamesAsTheyAre) {
  MainWindow* w = OpenWindow();
  uitest::Drop(w, uitest::Urls(Files({"q.TXT", "r.TXT", "s.TXT"})));
  w->PushButtonRun->click();
  ASSERT_TRUE(There("q.txt"));
  uitest::MakeFile(files_, QStringLiteral("q.TXT"));  // the old name is taken
  QFile::rename(In("r.txt"), In("elsewhere.bin"));    // moved away
  ASSERT_TRUE(w->UndoLastRun());

  EXPECT_TRUE(There("s.TXT"));
  EXPECT_TRUE(There("q.txt"));
  QMessageBox* box = w->UndoMessage();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("2 items could not be undone"));
  EXPECT_TRUE(box->informativeText().contains(
      QStringLiteral("q.txt \u2014 Another item has its old name now")));
  EXPECT_TRUE(box->informativeText().contains(
      QStringLiteral("r.txt \u2014 It is no longer where it was renamed")));
  EXPECT_GE(RowNamed(w, "s.TXT"), 0);
  EXPECT_GE(RowNamed(w, "q.txt"), 0);
  box->close();
}

// The message counts the items it lists, and name-taken skips stay silent.
TEST_F(WindowWorkTest, RefusalMessageCountsOnlyTheItemsItLists) {
  struct Case {
    int refused;
    const char* lang;
    std::string title;
  };
  const Case cases[] = {
      {1, "en", "1 item could not be renamed"},
      {2, "en", "2 items could not be renamed"},
      {1, "ja", "1 項目の名前を変更できませんでした"},
      {2, "ja", "2 項目の名前を変更できませんでした"},
  };
  MainWindow* w = OpenWindow();
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + std::to_string(c.refused));
    L10n::SetActiveLanguage(c.lang);
    const QString dir = QStringLiteral("round%1").arg(round++);
    QDir(files_.path()).mkdir(dir);
    QStringList paths;
    // Too long for the volume once NFKC doubles each ㍻.
    for (int i = 0; i < c.refused; ++i) {
      QString tall(QChar(0x3041 + i));
      for (int k = 0; k < 83; ++k) tall += QChar(0x337B);
      paths << uitest::MakeFile(files_, dir + "/" + tall + ".txt");
    }
    paths << uitest::MakeFile(files_, dir + "/taken.TXT");  // name taken: silent
    uitest::MakeFile(files_, dir + "/taken.txt");
    paths << uitest::MakeFile(files_, dir + "/fine.TXT");
    uitest::Drop(w, uitest::Urls(paths));
    RuleCatalogue::Checks checks = RuleCatalogue::DefaultChecks();
    checks[16] = true;
    w->ListBox1->Rules()->SetChecks(checks);
    w->RenameSimulation();
    w->PushButtonRun->click();
    QMessageBox* box = w->RefusalMessage();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(), c.title);
    EXPECT_EQ(box->informativeText().count(QLatin1Char('\n')), c.refused - 1);
    EXPECT_TRUE(QFileInfo::exists(In(dir + "/fine.txt")));
    box->close();
  }
}

// A share whose daemon stops answering (what a dead NAS looks like): the
// rows are drawn and the menus enabled without the share, the window keeps
// repainting and its progress up while the rename waits, Cancel
// stops after that item once the share answers, and the menus work again.
TEST_F(WindowWorkTest, AShareThatStopsAnsweringFreezesNothingForGood) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting bindfs needs root";
  if (::access("/dev/fuse", F_OK) != 0) GTEST_SKIP() << "no /dev/fuse on this machine";
  if (QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty()) {
    GTEST_SKIP() << "bindfs is not installed";
  }
  QTemporaryDir under, mount;
  ASSERT_TRUE(under.isValid() && mount.isValid());
  for (const char* name : {"t.TXT", "u.TXT", "v.TXT"}) {
    QFile f(under.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QProcess daemon;
  daemon.start(QStringLiteral("bindfs"), {QStringLiteral("-f"), under.path(), mount.path()});
  ASSERT_TRUE(daemon.waitForStarted());
  struct Unmount {
    QProcess& daemon;
    QString at;
    ~Unmount() {
      ::kill(static_cast<pid_t>(daemon.processId()), SIGCONT);
      ::umount2(at.toLocal8Bit().constData(), MNT_DETACH);
      daemon.waitForFinished(5000);
    }
  } unmount{daemon, mount.path()};
  ASSERT_TRUE(uitest::WaitUntil([&] { return QFileInfo::exists(mount.filePath("t.TXT")); }, 5000))
      << "bindfs did not mount";

  MainWindow* w = OpenWindow();
  uitest::Drop(
      w, uitest::Urls({mount.filePath("t.TXT"), mount.filePath("u.TXT"), mount.filePath("v.TXT")}));
  ASSERT_EQ(w->Targets()->rowCount(), 3);
  ASSERT_TRUE(w->PushButtonRun->isEnabled());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  ASSERT_EQ(::kill(static_cast<pid_t>(daemon.processId()), SIGSTOP), 0);
  QElapsedTimer sinceStop;
  sinceStop.start();
  // Should the UI thread itself wait for the share, the share answers again
  // after 10 s and the test fails instead of hanging.
  const pid_t daemonPid = static_cast<pid_t>(daemon.processId());
  std::jthread watchdog([daemonPid](std::stop_token stop) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, stop, std::chrono::seconds(10), [] { return false; })) {
      if (!stop.stop_requested()) ::kill(daemonPid, SIGCONT);
    }
  });

  // The share does hang: a plain look-up of an item does not come back (what
  // the kernel kept from the intake has run out by then).
  QProcess probe;
  probe.start(QStringLiteral("stat"), {mount.filePath("u.TXT")});
  EXPECT_FALSE(probe.waitForFinished(1000)) << "the stopped share still answered";

  QElapsedTimer stopped;
  stopped.start();
  // The rows are first drawn, with their icons, and File > Show in File
  // Manager is enabled for the selected row while the share does not answer.
  w->ListBoxName->viewport()->repaint();
  for (int row = 0; row < 3; ++row) {
    EXPECT_FALSE(w->Targets()->data(w->Targets()->index(row, 0), Qt::DecorationRole).isNull());
  }
  w->ListBoxName->selectRow(1);
  EXPECT_TRUE(w->MenuItemEnabled(QStringLiteral("FileShowInFinder")));
  EXPECT_LT(sinceStop.elapsed(), 10000) << "drawing the rows waited for the share";

  int paintsWhileStopped = 0;
  bool cancelled = false;
  Every10ms ticker5([&] {
    if (w->Work()->CancelButton() == nullptr) return false;
    // The window repaints while the share does not answer.
    if (paintsWhileStopped < 5) {
      w->ListBoxName->viewport()->repaint();
      ++paintsWhileStopped;
      return false;
    }
    if (!cancelled) {
      QTest::mouseClick(w->Work()->CancelButton(), Qt::LeftButton);
      cancelled = true;
      return false;
    }
    if (stopped.elapsed() < 1500) return false;  // still stopped, still live
    ::kill(static_cast<pid_t>(daemon.processId()), SIGCONT);
    return true;
  });
  w->PushButtonRun->click();

  watchdog.request_stop();
  probe.kill();
  probe.waitForFinished(10000);
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(paintsWhileStopped, 5);
  EXPECT_GE(stopped.elapsed(), 1500);
  EXPECT_LT(stopped.elapsed(), 10000) << "the window waited for the share itself";
  // The item in flight was renamed once the share answered; no other.
  EXPECT_TRUE(QFileInfo::exists(under.filePath("t.txt")));
  EXPECT_TRUE(QFileInfo::exists(under.filePath("u.TXT")));
  EXPECT_TRUE(QFileInfo::exists(under.filePath("v.TXT")));
  EXPECT_TRUE(UndoEnabled(w));
  EXPECT_TRUE(Bar(w)->Choose(QStringLiteral("EditUndo"), w));
  EXPECT_TRUE(QFileInfo::exists(under.filePath("t.TXT")));
}

// The icons and File > Show in File Manager go by what the last read found:
// an item deleted behind the window's back keeps its row as it was until a
// rename run or a reload finds it gone.
TEST_F(WindowWorkTest, IconAndShowInFileManagerFollowWhatTheLastReadFound) {
  const QString folder = files_.filePath(QStringLiteral("b folder"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QStringList files = Files({QStringLiteral("a.txt"), QStringLiteral("c.TXT")});
  MainWindow* w = OpenWindow();
  uitest::Drop(w, uitest::Urls({files[0], folder, files[1]}));
  ASSERT_EQ(w->Targets()->rowCount(), 3);
  TargetListModel* model = w->Targets();
  const auto icon = [&](int row) {
    return model->data(model->index(row, 0), Qt::DecorationRole).value<QIcon>();
  };
  const auto showable = [&](int row) {
    w->ListBoxName->selectRow(row);
    return w->MenuItemEnabled(QStringLiteral("FileShowInFinder"));
  };
  const int a = RowNamed(w, QStringLiteral("a.txt"));
  const int b = RowNamed(w, QStringLiteral("b folder"));
  const int c = RowNamed(w, QStringLiteral("c.TXT"));
  ASSERT_GE(std::min({a, b, c}), 0);
  EXPECT_EQ(model->Entry(a).kind, FileSys::ItemKind::File);
  EXPECT_EQ(model->Entry(b).kind, FileSys::ItemKind::Folder);
  EXPECT_NE(icon(a).cacheKey(), icon(b).cacheKey());
  EXPECT_EQ(icon(a).cacheKey(), icon(c).cacheKey());

  // Deleted, then found gone by the rename run.
  ASSERT_FALSE(model->Entry(c).proposedName.empty());
  ASSERT_TRUE(QFile::remove(files[1]));
  EXPECT_TRUE(showable(c));
  w->PushButtonRun->click();
  EXPECT_EQ(model->Entry(c).kind, FileSys::ItemKind::Gone);
  EXPECT_FALSE(showable(c));
  EXPECT_TRUE(icon(c).isNull());

  // Deleted, then found gone by a reload.
  ASSERT_TRUE(QFile::remove(files[0]));
  EXPECT_TRUE(showable(a));
  EXPECT_FALSE(icon(a).isNull());
  w->HandleMenuItem(QStringLiteral("FileReload"));
  EXPECT_EQ(model->Entry(a).kind, FileSys::ItemKind::Gone);
  EXPECT_FALSE(showable(a));
  EXPECT_TRUE(icon(a).isNull());
  EXPECT_TRUE(showable(b));
  EXPECT_FALSE(icon(b).isNull());
}

}  // namespace
