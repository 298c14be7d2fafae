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
#include <memory>
#include <string>
#include <vector>

#include "menus/CocoaMenu.h"
#include "menus/MenuHandler.h"

class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class RuleSidebar;
class SettingButton;
class QMessageBox;
class TargetListModel;
class myListBox;

namespace Conflicts {
class Predictor;
}

class Window1 : public QMainWindow, public MenuHandler, public CocoaMenu::Responder {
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

  explicit Window1(QWidget* parent = nullptr);
  ~Window1() override;

  // The one main window, or null.
  static Window1* Instance();

  // The controls.
  QPushButton* PushButtonRun = nullptr;
  RuleSidebar* ListBox1 = nullptr;
  myListBox* ListBoxName = nullptr;
  QFrame* Separator1 = nullptr;
  QLabel* Label1 = nullptr;
  SettingButton* SettingButton1 = nullptr;
  QLabel* LabelAppName = nullptr;

  TargetListModel* Targets() const { return targets_; }

  // Recomputes every proposal and hit flag; enables Rename when a proposal exists.
  void RenameSimulation();
  // Re-reads the current names from disk (stops at the first missing item).
  void Reload();
  // Intake of dropped items: file URLs only.
  void DropObject(const QList<QUrl>& urls);
  // The batch intake: replaces the list with the items at `paths` (native
  // path bytes), skipping names that begin with ".", then sorts and simulates.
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
  void PushButtonRun_Pressed();
  // Takes back this window's last rename run; false when there is none.
  bool UndoLastRun();
  bool CanUndoRun() const { return !runs_.empty(); }
  // The message about refused renames after the last run, while it is open.
  QMessageBox* RefusalMessage() const;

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

  // CocoaMenu::Responder: "undo:" takes back the last rename run, unless a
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
  void ShowRefusals(std::size_t tried, const std::vector<std::pair<std::string, int>>& refused);

  Surface* surface_ = nullptr;
  TargetListModel* targets_ = nullptr;
  bool settingsStored_ = false;
  bool firstShowChecked_ = false;
  // Folder listings for the conflict marking, read once per intake, reload
  // and rename run.
  std::unique_ptr<Conflicts::Predictor> conflicts_;
  // Journals of this window's rename runs, the last one last.
  std::vector<std::string> runs_;
  // Distances of the target list's right and bottom edges to the content's.
  int listRightMargin_ = 0;
  int listBottomMargin_ = 0;
  int descriptionHeight_ = 0;  // DescriptionHeight's measure, for this width and font
  int descriptionWidth_ = -1;
  QFont descriptionFont_;
};
