// The main window: the Rename button and the gear, the rule sidebar with its
// description, and the target list under a title strip. It takes in dropped
// files and folders, runs the simulation and the renaming, and hands its
// bounds and the rule checks to the settings when it closes.
#pragma once

#include <QFont>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QUrl>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/RenameRun.h"
#include "menus/MenuCommands.h"
#include "menus/MenuHandler.h"

class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class RuleSidebar;
class SettingButton;
class QMessageBox;
class TargetListModel;
class TargetListView;
class ModalWork;

namespace Conflicts {
class Predictor;
}
namespace FileSys {
class FileSystem;
}

class MainWindow : public QMainWindow, public MenuHandler, public MenuCommands::Responder {
  Q_OBJECT
 public:
  // The content size the layout is designed for, and the minimum sizes.
  static constexpr int kDesignWidth = 750;
  static constexpr int kDesignHeight = 608;
  static constexpr int kMinimumWidth = 750;
  static constexpr int kMinimumWidthJapanese = 700;
  static constexpr int kMinimumHeight = 520;

  // Tags of the settings menu's commands.
  enum SettingTag {
    kTurnOffAllSidebar = 0,
    kResetSidebar = 1,
    kTurnOffAllTargets = 2,
    kTurnOnAllTargets = 3,
    kReload = 4,
    kShowInFinder = 5,
    kToggleDescriptions = 6,
  };

  // `fs` is the volume the window works on (the real one when null; tests
  // give a slow or blocking one).
  explicit MainWindow(QWidget* parent = nullptr, FileSys::FileSystem* fs = nullptr);
  ~MainWindow() override;

  // The one main window, or null.
  static MainWindow* Instance();

  // The controls.
  QPushButton* PushButtonRun = nullptr;
  RuleSidebar* ListBox1 = nullptr;
  TargetListView* ListBoxName = nullptr;
  QFrame* Separator1 = nullptr;
  QLabel* Label1 = nullptr;
  SettingButton* SettingButton1 = nullptr;
  QLabel* LabelAppName = nullptr;

  TargetListModel* Targets() const { return targets_; }

  // Recomputes every proposal and hit flag; enables Rename when a proposal exists.
  void RenameSimulation();
  // Re-reads the current names from disk (stops at the first missing item).
  // Intake, reload, the rename run and undo do their file-system work on the
  // worker of Work(), the program modal meanwhile.
  void Reload();
  // Intake of dropped items: file URLs only.
  void DropObject(const QList<QUrl>& urls);
  // The batch intake: replaces the list with the items at `paths` (native
  // path bytes), skipping names that begin with ".", then sorts and simulates.
  // Paths that arrive while file-system work runs are taken in after it.
  void TakeIn(const std::vector<std::string>& paths);
  // Reveals the item at `path` / the selected row's item in the file manager.
  void ShowInFinder(const std::string& path);
  void ShowInFinder_SelecredRow();
  // The small message shown when no file manager could show an item.
  void ShowNoFileManagerMessage();
  // How a drop that offers `possible` actions is accepted: as a copy, else as
  // a link, never as a move (the source keeps its items); Ignore when neither.
  static Qt::DropAction DropActionFor(Qt::DropActions possible);
  // A fresh random UUID as text.
  QString GetUUID();
  // Renames every entry with a proposal (written ahead to the undo journal),
  // then simulates again. Refusals by the volume are told in one message.
  // Cancel stops the run after the item in flight.
  void PushButtonRun_Pressed();
  // Undoes the last rename run made from the list on screen, then reads the
  // names again and tells what could not be undone; false when there is
  // none. A new intake leaves nothing to undo here (older runs stay with
  // quillane-cli --undo).
  bool UndoLastRun();
  bool CanUndoRun() const;
  // The message about refused renames after the last run, while it is open.
  QMessageBox* RefusalMessage() const;
  // The message about what the last undo could not undo, while it is open.
  QMessageBox* UndoMessage() const;
  // The worker and its progress.
  ModalWork* Work() const { return work_; }

  // The settings menu as it would open now (items carry their tags as data).
  std::unique_ptr<QMenu> BuildSettingMenu();
  // Carries out the settings menu command with this tag.
  void SettingMenuCommand(int tag);
  // The gear's press: shows the settings menu and runs the chosen command.
  void SettingButton1_Action(int x, int y);

  // Stores the bounds and the rule checks into the settings variables (the
  // closing steps); runs at most once.
  void StoreSettingsOnce();

  // MenuHandler: "FileShowInFinder", "FileReload", "WindowAdjustPosition".
  bool HasMenuHandler(const QString& itemName) const override;
  bool MenuItemEnabled(const QString& itemName) const override;
  bool HandleMenuItem(const QString& itemName) override;

  // MenuCommands::Responder: "undo:" takes back the last rename run, unless a
  // text field in the focus chain answers it first.
  bool RespondsTo(const QString& selector) const override;
  bool Validate(const QString& selector, int tag) const override;
  bool Perform(const QString& selector, int tag) override;

 signals:
  // The window has closed (the application quits on it).
  void closed();
  // A batch intake has finished (also one that left the list empty).
  void takenIn();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Surface;
  void CreateControls();
  void Opening();
  void ApplyJapaneseLayout();
  void LayoutAnchored();
  // The rule sidebar, the separator and the description under the Rename
  // button, fitted to the window's height.
  void LayoutLeftColumn();
  // The height the description label needs for its longest text.
  int DescriptionHeight();
  void ListBox1_CellAction(int row);
  void ListBox1_SelectionChanged();
  void ListBoxName_CellAction(int row);
  void ListBoxName_DoublePressed();
  void RedrawLists();
  // Enables Rename; a focused button hands its focus to the list first, not
  // on as Tab would (into the sidebar, where Space would untick a rule).
  void SetRenameEnabled(bool enabled);
  // The rows take the names and paths of the run's copy of the entries.
  void TakeRunOutcomes(std::vector<TargetEntry>& ran,
                       const std::vector<RenameExecution::EntryOutcome>& outcomes);
  // The rows take the names, paths and kinds that an undo left.
  void TakeUndoneNames(std::vector<TargetEntry>& undone);
  void ShowRefusals(const std::vector<RenameRun::Refusal>& refused);
  // Starts the run's journal; false when none can be written and the user
  // does not want to rename without one.
  bool OpenJournal(RenameRun& run);
  void ShowUndoProblems(const std::vector<std::pair<std::string, std::string>>& problems);
  // A warning named `objectName` with `title` and, below it, each item's
  // name and why.
  void ShowProblems(const char* objectName, const QString& title,
                    const std::vector<std::pair<std::string, std::string>>& problems);
  // Paths that arrived during file-system work, taken in once it is over.
  void TakePendingIn();

  Surface* surface_ = nullptr;
  TargetListModel* targets_ = nullptr;
  FileSys::FileSystem* fs_ = nullptr;
  ModalWork* work_ = nullptr;
  std::optional<std::vector<std::string>> pendingIntake_;
  // Whether composition alone changes a name, per folder, asked on the
  // worker so that the simulation never waits for a volume.
  std::map<std::string, bool> composition_;
  bool settingsStored_ = false;
  bool firstShowChecked_ = false;
  // Folder listings for the conflict marking, read on the worker once per
  // intake, reload, rename run and undo (shared with the work that reads them).
  std::shared_ptr<Conflicts::Predictor> conflicts_;
  // Journals of the rename runs made from the list on screen, the last one
  // last; a new intake clears them.
  std::vector<std::string> runs_;
  // The user chose, once, to rename although no undo journal can be written.
  bool renameWithoutJournal_ = false;
  // Distances of the target list's right and bottom edges to the content's.
  int listRightMargin_ = 0;
  int listBottomMargin_ = 0;
  int descriptionHeight_ = 0;  // DescriptionHeight's measure, for this width and font
  int descriptionWidth_ = -1;
  QFont descriptionFont_;
};
