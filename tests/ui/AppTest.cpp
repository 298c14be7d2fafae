// The application object: the open-documents batching, the one write of the
// preference file, and the alert box.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMessageBox>
#include <QSignalSpy>
#include <fstream>
#include <nlohmann/json.hpp>

#include "UiTestSupport.h"
#include "app/App.h"
#include "app/DropTimer.h"
#include "engine/Alert.h"
#include "sidebar/RuleSidebar.h"
#include "targets/TargetListModel.h"

namespace {

class AppTest : public uitest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    app_ = App::Instance();
    ASSERT_NE(app_, nullptr);
    if (!app_->t) app_->t = new DropTimer(app_);
    app_->DropItems.clear();
  }
  App* app_ = nullptr;
};

// The earlier file puts one row in the list first, so ending with three rows rather than four
// shows that the batch replaces the list. The files are opened in the order c, a, b, and the
// expected order puts a first and c last, which shows the batch is sorted by name.
TEST_F(AppTest, ThreeDocumentsThirtyMillisecondsApartAreOneIntake) {
  MainWindow* w = OpenWindow();
  uitest::Drop(w, uitest::Urls({uitest::MakeFile(files_, QStringLiteral("earlier.txt"))}));
  ASSERT_EQ(w->Targets()->rowCount(), 1);
  QSignalSpy intakes(w, &MainWindow::takenIn);

  const std::string paths[] = {uitest::MakeFile(files_, QStringLiteral("c.txt")).toStdString(),
                               uitest::MakeFile(files_, QStringLiteral("a.txt")).toStdString(),
                               uitest::MakeFile(files_, QStringLiteral("b.txt")).toStdString()};
  QElapsedTimer sinceLast;
  for (int i = 0; i < 3; ++i) {
    // Pumps only between openings, so the three calls come about 30 ms apart and sinceLast
    // restarts at each one, measuring from the last open.
    if (i > 0) uitest::Pump(30);
    app_->DocumentOpened(paths[i]);
    sinceLast.start();
  }
  uitest::Pump(40);
  // Checks for an early intake only when the loop ran quickly enough. On a slow machine, 40 ms of
  // pumping can already reach past 100 ms since the last open, and then an intake would be
  // correct.
  if (sinceLast.elapsed() < 90) {
    EXPECT_EQ(intakes.count(), 0) << "taken in before 100 ms had passed";
  }
  // The intake either came during the pump or is waited for for up to 3 s. The next check allows 5
  // ms under the 100 ms wait, because elapsed is read after the signal arrives.
  ASSERT_TRUE(intakes.count() > 0 || intakes.wait(3000));
  EXPECT_GE(sinceLast.elapsed(), 95);
  // A further 200 ms with no signal shows that the three calls did not start a second batch.
  EXPECT_FALSE(intakes.wait(200)) << "a second intake";
  EXPECT_EQ(intakes.count(), 1);
  ASSERT_EQ(w->Targets()->rowCount(), 3);
  EXPECT_EQ(w->Targets()->Entry(0).currentName, "a.txt");
  EXPECT_EQ(w->Targets()->Entry(2).currentName, "c.txt");
  // The intake empties DropItems once it has taken the paths.
  EXPECT_TRUE(app_->DropItems.empty());
}

// Items that are not there are dropped when the batch is taken in (they are
// not looked up at launch); a batch of only those leaves the list alone.
TEST_F(AppTest, TheBatchDropsMissingItemsAndKeepsTheListWhenNoneIsLeft) {
  MainWindow* w = OpenWindow();
  const std::string here = uitest::MakeFile(files_, QStringLiteral("here.txt")).toStdString();
  const std::string gone = files_.filePath(QStringLiteral("gone.txt")).toStdString();
  QSignalSpy intakes(w, &MainWindow::takenIn);
  // This path is never created, so the file is missing from the start.
  app_->DocumentOpened(gone);
  app_->DocumentOpened(here);
  ASSERT_TRUE(intakes.wait(3000));
  ASSERT_EQ(w->Targets()->rowCount(), 1);
  // Only the file that exists reaches the list; the missing one was dropped when the batch was
  // taken in.
  EXPECT_EQ(w->Targets()->Entry(0).path, here);

  // This batch holds only the missing path. DropItems emptying shows the batch was handled, yet
  // there is no takenIn signal and the earlier row stays.
  app_->DocumentOpened(gone);
  EXPECT_TRUE(uitest::WaitUntil([this] { return app_->DropItems.empty(); }));
  EXPECT_FALSE(intakes.wait(200));
  EXPECT_EQ(w->Targets()->rowCount(), 1) << "a batch of missing items emptied the list";
}

// While a later launch is still handing its paths over, the batch waits for
// them instead of being replaced by them a moment later.
TEST_F(AppTest, AHeldIntakeWaitsAndThenTakesEverythingInOneBatch) {
  MainWindow* w = OpenWindow();
  bool held = true;
  // The hold callback reads held by reference, so setting it false later releases the waiting
  // batch without any further call.
  app_->SetIntakeHold([&held] { return held; });
  QSignalSpy intakes(w, &MainWindow::takenIn);
  app_->DocumentOpened(uitest::MakeFile(files_, QStringLiteral("own.txt")).toStdString());
  // 400 ms is well past the 100 ms batch wait, so silence here shows that the hold, not the timer,
  // is keeping the intake back.
  EXPECT_FALSE(intakes.wait(400)) << "taken in while held";
  app_->DocumentOpened(uitest::MakeFile(files_, QStringLiteral("handed.txt")).toStdString());
  held = false;
  ASSERT_TRUE(intakes.wait(3000));
  // Resets the hold to an empty function so that later tests run with no hold.
  app_->SetIntakeHold({});
  EXPECT_EQ(intakes.count(), 1);
  // The path handed over during the hold joins own.txt in the same single batch.
  EXPECT_EQ(w->Targets()->rowCount(), 2);
}

// Duplicate paths are not merged: opening one file twice gives two rows.
TEST_F(AppTest, TheSameItemTwiceFillsTwoRows) {
  MainWindow* w = OpenWindow();
  const std::string path = uitest::MakeFile(files_, QStringLiteral("twice.txt")).toStdString();
  app_->DocumentOpened(path);
  app_->DocumentOpened(path);
  // Waits only until rows appear, so both opens must have fallen into the one batch for the count
  // to be two.
  ASSERT_TRUE(uitest::WaitUntil([w] { return w->Targets()->rowCount() > 0; }));
  EXPECT_EQ(w->Targets()->rowCount(), 2);
}

TEST_F(AppTest, ClosingWritesThePreferenceFileOnceWithTwentyChecks) {
  Preferences::Raed();
  MainWindow* w = OpenWindow();
  RuleCatalogue::Checks checks;
  checks.fill(true);
  // Turns off checks 2 and 17. The saved array is then compared with twenty 1s that have 0 at
  // those two positions.
  checks[2] = false;
  checks[17] = false;
  w->ListBox1->Rules()->SetChecks(checks);
  w->close();
  // Closing the window alone writes nothing; only App::Closing writes the file.
  ASSERT_EQ(app_->PreferenceWrites(), 0);

  app_->Closing();
  ASSERT_EQ(app_->PreferenceWrites(), 1);
  ASSERT_TRUE(Preferences::Prefs && Preferences::Prefs->PrefsFile());
  const std::string file = Preferences::Prefs->PrefsFile()->string();
  // rfind with position 0 acts as a starts-with test: the file must lie under the test's own
  // preference folder.
  EXPECT_EQ(file.rfind(prefsDir_.path().toStdString(), 0), 0u) << file;
  nlohmann::json saved;
  {
    std::ifstream in(file);
    ASSERT_TRUE(in.good()) << file;
    in >> saved;
  }
  // Checks are saved as integers, 1 for on and 0 for off.
  std::vector<std::int64_t> expected(20, 1);
  expected[2] = 0;
  expected[17] = 0;
  EXPECT_EQ(saved["Checks"].get<std::vector<std::int64_t>>(), expected);
  EXPECT_EQ(saved["WindowLTWH"].size(), 4u);
  EXPECT_EQ(saved["IsShowDescription"], true);

  // A second quit signal writes nothing more.
  { std::ofstream(file) << "{}"; }
  // The file was replaced with "{}" beforehand, so a second write would change its text.
  app_->Closing();
  EXPECT_EQ(app_->PreferenceWrites(), 1);
  std::ifstream again(file);
  std::string text((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "{}");
}

// A preference file that is not ours to overwrite: kept, and said on quit
// (Closing runs once, see above).
TEST_F(AppTest, ClosingTellsOnceThatAnUnreadablePreferenceFileWasKept) {
  // The link target lives in a separate temporary folder outside the preference folder.
  QTemporaryDir outside;
  const QString notes = outside.filePath(QStringLiteral("notes.txt"));
  {
    QFile f(notes);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("call the plumber\n");
  }
  const QString name = QString::fromStdString(Preferences::ExecutableName());
  const QString folder = prefsDir_.filePath(name);
  QDir().mkpath(folder);
  // The same name.pref path inside a folder named after the executable, which the app reads and
  // writes.
  const QString pref = folder + QLatin1Char('/') + name + QStringLiteral(".pref");
  QFile::remove(pref);
  // The preference file is a symbolic link to the notes file. The test expects both the link and
  // its target to be left as they are.
  ASSERT_TRUE(QFile::link(notes, pref));
  QStringList notices;
  // Collects the quit notice text instead of showing it, and keeps the old handler so it can be
  // put back.
  App::Notice previous = App::SetQuitNotice([&](const QString& text) { notices << text; });
  Preferences::Raed();
  OpenWindow();
  app_->SavePreferences();  // what the one Closing does
  App::SetQuitNotice(previous);
  ASSERT_EQ(notices.size(), 1);
  // The notice must name the path of the kept file.
  EXPECT_TRUE(notices.front().contains(pref)) << notices.front().toStdString();
  QFile f(notes);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("call the plumber\n"));
  EXPECT_TRUE(QFileInfo(pref).isSymLink());
}

TEST_F(AppTest, OpeningSurvivesAPreferenceFolderThatCannotBeMade) {
  // /dev/null is a device, not a folder, so no folder can be made under it.
  Preferences::SetAppDataFolderProvider([] { return std::string("/dev/null/nowhere"); });
  // Set to false first, so reading true afterwards shows that Opening applied the defaults after
  // failing to make the folder.
  Preferences::pIsShowDescription = false;
  EXPECT_NO_THROW(app_->Opening());
  EXPECT_TRUE(Preferences::pIsShowDescription);
  EXPECT_EQ(Preferences::pWindowLTWH, (std::vector<std::int64_t>{10, 50, 600, 400}));
  // Opening still leaves t set even though the preference folder could not be made.
  EXPECT_NE(app_->t, nullptr);
}

TEST_F(AppTest, ApplicationMenuHandlers) {
  EXPECT_TRUE(app_->HasMenuHandler(QStringLiteral("AppAbout")));
  EXPECT_TRUE(app_->HasMenuHandler(QStringLiteral("HelpChangeLog")));
  EXPECT_FALSE(app_->HasMenuHandler(QStringLiteral("FileReload")));
}

// The alert must go through the hook installed by App and come up as a modal QMessageBox.
TEST_F(AppTest, RegularExpressionAlertIsAModalMessageBox) {
  // Clears the hook so that InstallAlertHook sets its own, and keeps the old hook to restore
  // afterwards.
  Alert::Hook previous = Alert::SetHook({});
  App::InstallAlertHook();
  QString shown;
  bool modal = false;
  // Alert::Show blocks inside the modal box's event loop, so the inspection is queued on a timer
  // before the call. The timer waits up to 2 s for the box, reads its text and modality, then
  // accepts it so that Show returns.
  QTimer::singleShot(50, [&] {
    uitest::WaitUntil([] { return QApplication::activeModalWidget() != nullptr; }, 2000);
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      modal = box->isModal();
      box->accept();
    }
  });
  Alert::Show("RegEx Error: \nmissing )");
  Alert::SetHook(previous);
  EXPECT_TRUE(modal);
  EXPECT_EQ(shown, QStringLiteral("RegEx Error: \nmissing )"));
}

}  // namespace
