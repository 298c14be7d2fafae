// The main window around a rename run: proposals that would be skipped stand
// out before it, refusals are told after it, and Edit > Undo takes it back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBrush>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "UiTestSupport.h"
#include "menus/MainMenuBar.h"
#include "sidebar/RuleSidebar.h"
#include "targets/TargetListModel.h"

namespace {

class RenameOutcomesTest : public uitest::JournalWindowTest {
 protected:
  QVariant ProposalData(const MainWindow* w, int row, int role) {
    return w->Targets()->data(w->Targets()->index(row, 1), role);
  }
};

TEST_F(RenameOutcomesTest, ProposalsThatWouldBeSkippedStandOutWithTheirReason) {
  MainWindow* w = OpenWindow();
  const QString taken = uitest::MakeFile(files_, QStringLiteral("x.TXT"));
  const QString holder = uitest::MakeFile(files_, QStringLiteral("x.txt"));
  const QString free = uitest::MakeFile(files_, QStringLiteral("y.TXT"));
  uitest::Drop(w, uitest::Urls({taken, holder, free}));
  const int takenRow = RowNamed(w, QStringLiteral("x.TXT"));
  const int freeRow = RowNamed(w, QStringLiteral("y.TXT"));
  ASSERT_GE(takenRow, 0);
  ASSERT_GE(freeRow, 0);

  EXPECT_EQ(w->Targets()->Entry(takenRow).conflict, Conflict::Exists);
  EXPECT_EQ(ProposalData(w, takenRow, Qt::ToolTipRole).toString(),
            QStringLiteral("Another item in this folder already has this name."));
  EXPECT_EQ(ProposalData(w, takenRow, Qt::ForegroundRole).value<QBrush>().color(),
            RuleSidebar::HitColor());
  EXPECT_FALSE(ProposalData(w, takenRow, Qt::DecorationRole).value<QIcon>().isNull());

  EXPECT_EQ(w->Targets()->Entry(freeRow).conflict, Conflict::None);
  EXPECT_FALSE(ProposalData(w, freeRow, Qt::ToolTipRole).isValid());
  EXPECT_FALSE(ProposalData(w, freeRow, Qt::ForegroundRole).isValid());

  L10n::SetActiveLanguage("ja");
  EXPECT_EQ(ProposalData(w, takenRow, Qt::ToolTipRole).toString(),
            QString::fromStdString(Localized::Conflict_Exists("ja")));
}

TEST_F(RenameOutcomesTest, OnlyRefusalsByTheVolumeAreToldAfterTheRun) {
  MainWindow* w = OpenWindow();
  // Name-taken skip only: silent.
  const QString taken = uitest::MakeFile(files_, QStringLiteral("x.TXT"));
  uitest::MakeFile(files_, QStringLiteral("x.txt"));
  uitest::Drop(w, uitest::Urls({taken}));
  ASSERT_TRUE(w->PushButtonRun->isEnabled());
  w->PushButtonRun->click();
  QApplication::processEvents();
  EXPECT_EQ(w->RefusalMessage(), nullptr);
  EXPECT_TRUE(QFileInfo::exists(taken));

  // A name the volume refuses as too long (NFKC makes each ㍻ two ideographs,
  // twice the bytes), next to one that is renamed.
  QString tall;
  for (int i = 0; i < 83; ++i) tall += QChar(0x337B);
  const QString refused = uitest::MakeFile(files_, tall + QStringLiteral(".txt"));
  const QString fine = uitest::MakeFile(files_, QStringLiteral("fine.TXT"));
  ASSERT_TRUE(QFileInfo::exists(refused));
  uitest::Drop(w, uitest::Urls({refused, fine}));
  RuleCatalogue::Checks checks = RuleCatalogue::DefaultChecks();
  checks[16] = true;
  w->ListBox1->Rules()->SetChecks(checks);
  w->RenameSimulation();
  ASSERT_EQ(w->Targets()->Entry(RowNamed(w, tall + ".txt")).conflict, Conflict::TooLong);
  w->PushButtonRun->click();
  QApplication::processEvents();
  QMessageBox* box = w->RefusalMessage();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("1 item could not be renamed"));
  EXPECT_TRUE(box->informativeText().contains(tall));
  EXPECT_TRUE(
      box->informativeText().contains(QStringLiteral("The name is too long for this volume")));
  EXPECT_TRUE(QFileInfo::exists(files_.filePath(QStringLiteral("fine.txt"))));
  box->close();
}

TEST_F(RenameOutcomesTest, EditUndoTakesBackTheWindowsLastRun) {
  MainWindow* w = OpenWindow();
  MainMenuBar* bar = Bar(w);
  ASSERT_NE(bar, nullptr);
  auto enabled = [&] { return bar->ItemEnabledFor(bar->Item(QStringLiteral("EditUndo")), w); };
  EXPECT_FALSE(enabled());

  const QString a = uitest::MakeFile(files_, QStringLiteral("a file.TXT"));
  QFile f(a);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("contents");
  f.close();
  const QString folder = uitest::MakeFile(files_, QStringLiteral("Some Folder"), true);
  const QString inside = uitest::MakeFile(files_, QStringLiteral("Some Folder/in side.TXT"));
  uitest::Drop(w, uitest::Urls({folder, a, inside}));
  w->PushButtonRun->click();
  ASSERT_TRUE(QFileInfo::exists(files_.filePath(QStringLiteral("Some_Folder/in_side.txt"))));
  EXPECT_TRUE(enabled());
  EXPECT_EQ(bar->Item(QStringLiteral("EditUndo"))->text(), QStringLiteral("&Undo"));

  EXPECT_TRUE(bar->Choose(QStringLiteral("EditUndo"), w));
  EXPECT_TRUE(QFileInfo::exists(a));
  EXPECT_TRUE(QFileInfo::exists(inside));
  EXPECT_FALSE(QFileInfo::exists(files_.filePath(QStringLiteral("Some_Folder"))));
  QFile back(a);
  ASSERT_TRUE(back.open(QIODevice::ReadOnly));
  EXPECT_EQ(back.readAll(), QByteArray("contents"));
  // The rows follow: their names and paths are the old ones again.
  for (const QString& name : {QStringLiteral("a file.TXT"), QStringLiteral("Some Folder"),
                              QStringLiteral("in side.TXT")}) {
    const int row = RowNamed(w, name);
    ASSERT_GE(row, 0) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(w->Targets()->Entry(row).path)));
  }
  EXPECT_TRUE(w->PushButtonRun->isEnabled());  // the proposals are back
  EXPECT_FALSE(enabled());
}

TEST_F(RenameOutcomesTest, ATextFieldWithItsOwnUndoStepKeepsEditUndo) {
  MainWindow* w = OpenWindow();
  MainMenuBar* bar = Bar(w);
  ASSERT_NE(bar, nullptr);
  const QString a = uitest::MakeFile(files_, QStringLiteral("b file.TXT"));
  uitest::Drop(w, uitest::Urls({a}));
  w->PushButtonRun->click();
  ASSERT_FALSE(QFileInfo::exists(a));

  auto* edit = new QLineEdit(w->centralWidget());
  edit->show();
  w->activateWindow();
  edit->setFocus();
  QApplication::processEvents();
  edit->insert(QStringLiteral("typed"));
  EXPECT_TRUE(bar->Choose(QStringLiteral("EditUndo"), w));
  EXPECT_EQ(edit->text(), QString());  // the field's own step
  EXPECT_FALSE(QFileInfo::exists(a));  // the run stays
  // Without a step of its own, the field lets the window take the run back.
  EXPECT_TRUE(bar->Choose(QStringLiteral("EditUndo"), w));
  EXPECT_TRUE(QFileInfo::exists(a));
}

}  // namespace

// When no undo journal can be written, the window asks before renaming what
// could not be undone, and only once: Cancel renames nothing, Rename goes on
// and is not asked again; nothing is offered to Edit > Undo.
TEST_F(RenameOutcomesTest, AnUnwritableJournalIsAskedAboutOnce) {
  // A state "folder" that is a file: no journal can be made in it.
  const QString blocker = state_.filePath(QStringLiteral("not-a-folder"));
  QFile file(blocker);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  qputenv("XDG_STATE_HOME", blocker.toUtf8());

  MainWindow* w = OpenWindow();
  MainMenuBar* bar = Bar(w);
  ASSERT_NE(bar, nullptr);
  const QString a = uitest::MakeFile(files_, QStringLiteral("a.TXT"));
  const QString b = uitest::MakeFile(files_, QStringLiteral("b.TXT"));
  uitest::Drop(w, uitest::Urls({a}));

  struct Step {
    const char* answer;  // the button pressed, or nullptr when no question may come
    bool renamed;
  };
  const Step steps[] = {{"Cancel", false}, {"Rename", true}, {nullptr, true}};
  for (const Step& step : steps) {
    if (step.answer == nullptr) uitest::Drop(w, uitest::Urls({b}));
    int asked = 0;
    // Owned by this step, so that a timer the click never waited for (no
    // question came) cannot fire later, in another test, on a gone window.
    QTimer answer;
    answer.setSingleShot(true);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* box = w->findChild<QMessageBox*>(QStringLiteral("JournalUnwritable"));
      if (box == nullptr) return;
      ++asked;
      EXPECT_TRUE(box->text().contains(QStringLiteral("could not be undone")));
      for (QAbstractButton* button : box->buttons()) {
        if (button->text() == QLatin1String(step.answer)) button->click();
      }
    });
    answer.start(0);
    ASSERT_TRUE(w->PushButtonRun->isEnabled());
    w->PushButtonRun->click();
    EXPECT_EQ(asked, step.answer ? 1 : 0) << (step.answer ? step.answer : "second run");
    const QString renamed = step.answer ? QStringLiteral("a.txt") : QStringLiteral("b.txt");
    EXPECT_EQ(QFileInfo::exists(files_.filePath(renamed)), step.renamed) << renamed.toStdString();
    EXPECT_FALSE(bar->ItemEnabledFor(bar->Item(QStringLiteral("EditUndo")), w));
  }
}
