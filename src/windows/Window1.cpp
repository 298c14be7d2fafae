/*
 * Runs the main window, which lists targets taken in by a drop, proposes new names for them and
 * renames them. Controls sit at fixed design coordinates; only the target list grows with the
 * window, keeping its right and bottom margins. Any change to the rule checks, the targets or
 * their names is followed by RenameSimulation, which fills in the proposals and enables Rename.
 * Most such paths then call RedrawLists. A Rename run writes an undo journal first and pushes the
 * journal's path onto runs_, which UndoLastRun pops newest first. The conflict predictor is told
 * to Forget whenever names on disk may have changed.
 */
#include "windows/Window1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QWindow>
#include <algorithm>
#include <map>

#include "engine/Conflicts.h"
#include "engine/FileSystem.h"
#include "engine/LegacyEncoding.h"
#include "engine/RenameExecution.h"
#include "engine/RenameSimulation.h"
#include "engine/UndoJournal.h"
#include "l10n/Localized.h"
#include "menus/MainMenuBar.h"
#include "platform/Platform.h"
#include "prefs/Preferences.h"
#include "sidebar/RuleDescriptions.h"
#include "sidebar/RuleSidebar.h"
#include "targets/TargetListModel.h"
#include "targets/myListBox.h"
#include "windows/SettingButton.h"
#include "windows/WindowEx.h"
#include "windows/WindowTexts.h"

namespace {

// Set by the constructor and cleared by the destructor only when it still points at that window;
// Instance() returns it.
Window1* g_window = nullptr;

// The explicit size keeps any zero bytes inside the string.
QString FromUtf8(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QFont SmallSystemFont() {
  QFont font = QApplication::font();
  const qreal size = font.pointSizeF();
  // One point smaller with a floor of 7: 13 gives 12, 7.5 gives 7; a font sized in pixels reports
  // -1 here and is left alone.
  if (size > 0) font.setPointSizeF(std::max<qreal>(7.0, size - 1.0));
  return font;
}

// The native path bytes of a file URL; empty for anything else. Percent
// escapes are decoded to bytes, so names that are not UTF-8 survive.
std::string PathOfUrl(const QUrl& url) {
  if (!url.isValid() || !url.isLocalFile()) return {};
  // The fully encoded path is plain ASCII, so toLatin1 loses nothing; decoding "%E9" yields the
  // single byte 0xE9 rather than a UTF-8 pair.
  std::string path =
      QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A refusal by the volume in plain words.
std::string RefusalReason(FileSys::Error error) {
  switch (error) {
    case FileSys::Error::PermissionDenied:
      return Localized::Refused_Permission();
    case FileSys::Error::NameTooLong:
      return Localized::Refused_TooLong();
    case FileSys::Error::NoSpace:
      return Localized::Refused_NoSpace();
    case FileSys::Error::FolderReplaced:
      return Localized::Refused_FolderReplaced();
    default:
      return Localized::Refused_Other();
  }
}

// The refusal box's object name; RefusalMessage finds it by this name, so a new run closes the
// previous box.
constexpr const char* kRefusalMessageName = "RenameRefusals";

}  // namespace

// The window's own surface: paints the title strip and the divider lines,
// lays out the anchored target list, and takes background clicks.
class Window1::Surface : public QWidget {
 public:
  explicit Surface(Window1* window) : QWidget(window), window_(window) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const bool dark = Platform::IsDarkAppearance();
    QPainter painter(this);
    const QRect list = window_->ListBoxName->geometry();
    if (dark) painter.fillRect(rect(), QColor(0x2A, 0x2A, 0x2A));
    // The strip runs from the list's left edge to the right edge and stops one pixel above the
    // list, where the divider line is drawn.
    painter.fillRect(QRect(list.left(), 0, width() - list.left(), list.top() - 1),
                     dark ? QColor(0x1C, 0x1C, 0x1C) : QColor(0xFF, 0xFF, 0xFF));

    // The product name is a disabled label; its colour follows the appearance.
    const QColor nameColor = dark ? QColor(255, 255, 255, 221) : QColor(0, 0, 0, 187);
    QLabel* name = window_->LabelAppName;
    // The palette is replaced only when the colour differs, so most paints leave the label
    // untouched.
    if (name->palette().color(QPalette::Disabled, QPalette::WindowText) != nameColor) {
      QPalette p = name->palette();
      for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::WindowText, nameColor);
      }
      name->setPalette(p);
    }

    QColor line;
    if (dark) {
      line = QColor(0, 0, 0);
    } else {
      line =
          Platform::SystemVersion() < 110000 ? QColor(0xC0, 0xC0, 0xC0) : QColor(0xE0, 0xE0, 0xE0);
    }
    // A vertical line one pixel left of the list over the full height, and a horizontal one one
    // pixel above it from that column to the right edge.
    painter.fillRect(QRect(list.left() - 1, 0, 1, height()), line);
    painter.fillRect(QRect(list.left() - 1, list.top() - 1, width() - list.left() + 1, 1), line);
  }

  void mousePressEvent(QMouseEvent* event) override {
    // Only a press outside every control clears the sidebar's selection.
    if (!childAt(event->position().toPoint())) window_->ListBox1->SelectNone();
    // Ignored, so the press still travels on to the window.
    event->ignore();
  }

  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    window_->LayoutAnchored();
  }

 private:
  Window1* window_;
};

Window1::Window1(QWidget* parent)
    : QMainWindow(parent), conflicts_(std::make_unique<Conflicts::Predictor>(FileSys::Real())) {
  g_window = this;
  setWindowTitle(QStringLiteral("Quillane"));
  setWindowFlag(Qt::WindowFullscreenButtonHint, false);
  MainMenuBar::Install(this);
  resize(kDesignWidth, kDesignHeight);
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  setMaximumSize(32000, 32000);
  // Opening comes after the controls exist, because it moves them and restores the saved bounds.
  CreateControls();
  Opening();
}

Window1::~Window1() {
  if (g_window == this) g_window = nullptr;
}

Window1* Window1::Instance() {
  return g_window;
}

void Window1::CreateControls() {
  surface_ = new Surface(this);
  setCentralWidget(surface_);
  // The surface has the design size while the controls are placed, so the margins below measure
  // against it.
  surface_->resize(kDesignWidth, kDesignHeight);

  PushButtonRun = new QPushButton(FromUtf8(Localized::kRename()), surface_);
  PushButtonRun->setGeometry(15, 38, 214, 20);
  PushButtonRun->setDefault(true);
  PushButtonRun->setEnabled(false);
  connect(PushButtonRun, &QPushButton::clicked, this, &Window1::PushButtonRun_Pressed);

  ListBox1 = new RuleSidebar(surface_);
  ListBox1->setGeometry(0, 74, 315, 388);
  ListBox1->setFont(SmallSystemFont());

  targets_ = new TargetListModel(this);
  ListBoxName = new myListBox(surface_);
  ListBoxName->setModel(targets_);
  ListBoxName->setGeometry(316, 38, 434, 569);
  // With the surface at design size the margins are kept as they are; LayoutAnchored keeps them as
  // the window resizes.
  listRightMargin_ = kDesignWidth - (316 + 434);
  listBottomMargin_ = kDesignHeight - (38 + 569);

  Separator1 = new QFrame(surface_);
  Separator1->setFrameShape(QFrame::HLine);
  Separator1->setFrameShadow(QFrame::Sunken);
  Separator1->setGeometry(15, 460, 273, 20);

  Label1 = new QLabel(surface_);
  Label1->setGeometry(15, 482, 273, 81);
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label1->setTextInteractionFlags(Qt::NoTextInteraction);
  Label1->setFont(SmallSystemFont());

  SettingButton1 = new SettingButton(surface_);
  SettingButton1->setGeometry(236, 40, 20, 20);
  connect(SettingButton1, &SettingButton::Action, this, &Window1::SettingButton1_Action);

  LabelAppName = new QLabel(QStringLiteral("Quillane"), surface_);
  LabelAppName->setGeometry(332, 1, 150, 36);
  QFont bold = QApplication::font();
  bold.setBold(true);
  bold.setPointSizeF(14);
  LabelAppName->setFont(bold);
  LabelAppName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  LabelAppName->setEnabled(false);

  // Sidebar: restore the checks, follow the selection, hand the focus on.
  ListBox1->SetTargetList(targets_);
  ListBox1->SetFocusTarget(ListBoxName);
  // Restored before the connect below, so any ruleToggled this raises reaches no handler here.
  ListBox1->Rules()->Restore(Preferences::pChecks);
  connect(ListBox1->Rules(), &RuleSidebarModel::ruleToggled, this, &Window1::ListBox1_CellAction);
  connect(ListBox1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &Window1::ListBox1_SelectionChanged);

  connect(targets_, &TargetListModel::targetToggled, this, &Window1::ListBoxName_CellAction);
  // A press in the target list clears the sidebar's selection.
  connect(ListBoxName, &myListBox::mousePressed, ListBox1, &RuleSidebar::SelectNone);
  connect(ListBoxName, &myListBox::doublePressed, this, &Window1::ListBoxName_DoublePressed);

  // Focus: the target list (one stop), the Rename button, the sidebar, then
  // the gear.
  setTabOrder(ListBoxName, PushButtonRun);
  setTabOrder(PushButtonRun, ListBox1);
  setTabOrder(ListBox1, SettingButton1);
  ListBoxName->setFocus(Qt::OtherFocusReason);

  ListBoxName->setAccessibleName(WindowTexts::TargetListName());
  ListBox1->setAccessibleName(WindowTexts::SidebarName());
  PushButtonRun->setAccessibleName(PushButtonRun->text());
  SettingButton1->setAccessibleName(WindowTexts::SettingsName());
  SettingButton1->setToolTip(WindowTexts::SettingsName());
}

void Window1::Opening() {
  WindowEx::SetFullHeight(this);
  setAcceptDrops(true);
  // The Japanese layout narrows the sidebar column by 50 pixels.
  if (LocalizedMenu::kLang() == "ja") ApplyJapaneseLayout();

  const auto& ltwh = Preferences::pWindowLTWH;
  // A hand-edited list of fewer than four entries counts as no saved bounds.
  if (Preferences::Prefs && Preferences::Prefs->Has("WindowLTWH") && ltwh.size() >= 4) {
    // The window's own left, top, width and height, as closing stores them
    // (content area, not the frame the window manager adds).
    auto clamp = [](std::int64_t v, std::int64_t lo, std::int64_t hi) {
      // Clamped as 64-bit values before narrowing, so a huge saved number cannot wrap around in
      // the int.
      return static_cast<int>(std::clamp(v, lo, hi));
    };
    // For example, a saved width of 50000 becomes 32000; the minimum size still applies.
    setGeometry(clamp(ltwh[0], -1000000, 1000000), clamp(ltwh[1], -1000000, 1000000),
                clamp(ltwh[2], 0, 32000), clamp(ltwh[3], 0, 32000));
  }
  WindowEx::AdjustWindow(this);
  QThread::msleep(100);

  // One forced relayout, leaving the geometry as it was.
  const QSize size = this->size();
  // Growing by one pixel and going back sends resize events, so LayoutAnchored runs even when the
  // size is already right.
  resize(size.width(), size.height() + 1);
  resize(size);
}

void Window1::ApplyJapaneseLayout() {
  // The sidebar column loses 50 pixels: the list moves 50 left and widens by 50, and the window
  // narrows by 50, so the list's right margin stays the same.
  ListBox1->resize(ListBox1->width() - 50, ListBox1->height());
  Separator1->resize(195, Separator1->height());
  Label1->resize(195, Label1->height());
  LabelAppName->move(LabelAppName->x() - 50, LabelAppName->y());
  const QRect list = ListBoxName->geometry();
  ListBoxName->setGeometry(list.x() - 50, list.y(), list.width() + 50, list.height());
  // Lowered as well, or the narrower width could fall below the minimum.
  setMinimumWidth(minimumWidth() - 50);
  resize(width() - 50, height());
  LayoutAnchored();
}

void Window1::LayoutAnchored() {
  if (!surface_ || !ListBoxName) return;
  const QRect list = ListBoxName->geometry();
  // With the surface at design width this gives 434, the width the list was created with.
  const int width = surface_->width() - list.x() - listRightMargin_;
  const int height = surface_->height() - list.y() - listBottomMargin_;
  // Clamped at zero for a surface smaller than the list's offset plus its margin.
  ListBoxName->setGeometry(list.x(), list.y(), std::max(0, width), std::max(0, height));
}

void Window1::RedrawLists() {
  ListBoxName->viewport()->update();
  ListBox1->viewport()->update();
}

void Window1::RenameSimulation() {
  // Disabled while the simulation runs; the result decides whether it comes back.
  PushButtonRun->setEnabled(false);
  RenameSimulation::Options options;
  options.fromEncoding = LegacyEncoding::Choice::Auto;
  options.repair = true;
  // Asked only for names that compose; each folder once per run.
  std::map<std::string, bool> folders;
  // The lambda holds a reference to `folders`, a local, so `options` must not be used after this
  // method returns.
  options.compositionIsChangeAt = [&folders](const std::string& path) {
    const std::string folder = FileSys::ParentOf(path);
    auto it = folders.find(folder);
    if (it == folders.end()) {
      it = folders.emplace(folder, Platform::CompositionIsChange(folder)).first;
    }
    return it->second;
  };
  const RenameSimulation::Result result =
      RenameSimulation::Run(targets_->Entries(), ListBox1->Rules()->Checks(), options);
  // The proposals that the run would skip, against the folders as last read.
  conflicts_->Mark(targets_->Entries());
  ListBox1->Rules()->SetHits(result.hits);
  PushButtonRun->setEnabled(result.renameEnabled);
  targets_->ProposalsChanged();
  ListBox1->viewport()->update();
}

void Window1::DropObject(const QList<QUrl>& urls) {
  std::vector<std::string> paths;
  paths.reserve(static_cast<size_t>(urls.size()));
  for (const QUrl& url : urls) {
    std::string path = PathOfUrl(url);
    // URLs that are not local files give an empty path and are skipped.
    if (!path.empty()) paths.push_back(std::move(path));
  }
  TakeIn(paths);
}

void Window1::TakeIn(const std::vector<std::string>& paths) {
  // The list is emptied even if no dropped URL is usable; takenIn is still emitted at the end.
  targets_->Clear();
  conflicts_->Forget();
  PushButtonRun->setEnabled(false);
  std::vector<TargetEntry> entries;
  entries.reserve(paths.size());
  // Each folder's identity is recorded now, so that a rename later happens
  // only in the folder that was read (dropped items mostly share one).
  FileSys::FileSystem& fs = FileSys::Real();
  std::string lastDir;
  FileSys::FolderId lastId;
  bool first = true;
  for (const std::string& path : paths) {
    if (path.empty()) continue;  // no file reference
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string::npos
                                      ? std::string_view(path)
                                      : std::string_view(path).substr(slash + 1);
    // Hidden names that start with a dot are skipped, and so are paths with no name.
    if (name.empty() || name.front() == '.') continue;
    const std::string_view dir = slash == std::string::npos
                                     ? std::string_view(".")
                                     : std::string_view(path).substr(0, slash);
    // The folder is identified again only when it differs from the previous path's; A, B, A
    // identifies A twice.
    if (first || dir != lastDir) {
      lastDir.assign(dir);
      lastId = fs.Identify(lastDir);
      first = false;
    }
    entries.push_back(TargetEntry{path, std::string(name), std::string(), true, lastId});
  }
  if (!entries.empty()) {
    // The folders' listings are read on another thread while the list is
    // sorted and simulated; the conflict marking then finds them.
    conflicts_->ReadAhead(entries);
    targets_->Replace(std::move(entries));
    // Sorted before the simulation, which runs on the entries in the model's order.
    ListBoxName->sortByColumn(0, Qt::AscendingOrder);
    RenameSimulation();
    RedrawLists();
  }
  emit takenIn();
}

void Window1::Reload() {
  if (targets_->rowCount() == 0) return;
  conflicts_->Forget();
  FileSys::FileSystem& fs = FileSys::Real();
  const int rows = targets_->rowCount();
  // One folder open at a time, its listing read once: the name as the folder
  // holds it now may be spelled otherwise on volumes that ignore case.
  std::string dir;
  FileSys::FolderId dirId;
  std::unique_ptr<FileSys::Folder> folder;
  std::optional<FileSys::Listing> listing;
  for (int row = 0; row < rows; ++row) {
    const TargetEntry& entry = targets_->Entry(row);
    const std::string& path = entry.path;
    // A new folder is opened only when the parent path or its recorded identity differs from the
    // previous row; consecutive rows share one open folder and one listing.
    if (!path.empty() && (!folder || FileSys::ParentOf(path) != dir || !(entry.folder == dirId))) {
      dir = FileSys::ParentOf(path);
      dirId = entry.folder;
      FileSys::Error error;
      folder = fs.OpenFolder(dir, dirId, error);
      // Cleared so the new folder's listing is read only once a row needs it.
      listing.reset();
    }
    const std::string name = FileSys::NameOf(path);
    // Rows before this one already have their names updated, and the Rename button keeps its
    // state.
    if (path.empty() || !folder || !folder->Exists(name)) {
      RedrawLists();
      return;  // stops here: later rows keep their names, no simulation
    }
    if (!listing) {
      auto names = folder->Names();
      // When the names cannot be read, the listing is empty and the name is kept as written.
      listing.emplace(names ? std::move(*names) : std::vector<std::string>{});
    }
    // On a case-insensitive volume, "readme.TXT" may come back as the folder's own spelling, for
    // example "README.txt".
    targets_->SetCurrentName(row, listing->Stored(name).value_or(name));
  }
  RenameSimulation();
  RedrawLists();
}

void Window1::ShowInFinder(const std::string& path) {
  if (path.empty() || !FileSys::Real().Exists(path)) return;
  // The callback can run after the window is gone; the QPointer turns that into a no-op.
  QPointer<Window1> self(this);
  Platform::RevealInFileManager(path, [self] {
    if (self) self->ShowNoFileManagerMessage();
  });
}

void Window1::ShowNoFileManagerMessage() {
  // Small and window-modal, so it never blocks the code that reported it.
  auto* box = new QMessageBox(QMessageBox::Information, windowTitle(), WindowTexts::NoFileManager(),
                              QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("NoFileManagerMessage"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  // open() returns at once, and WA_DeleteOnClose frees the box when it closes.
  box->open();
}

void Window1::ShowInFinder_SelecredRow() {
  const int row = ListBoxName->SelectedRow();
  // SelectedRow gives a negative value when nothing is selected.
  if (row < 0) return;
  ShowInFinder(targets_->Entry(row).path);
}

QString Window1::GetUUID() {
  // Used by RenameExecution::Run through the lambda, which asks for a new one each time it needs a
  // name.
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void Window1::PushButtonRun_Pressed() {
  // Only rows with a proposed name count as tried; this number appears in the refusal title.
  std::size_t tried = 0;
  for (const TargetEntry& entry : targets_->Entries()) {
    if (!entry.proposedName.empty()) ++tried;
  }
  // Written ahead so that Edit > Undo can take the run back; without a
  // journal (no state folder) the run goes ahead all the same.
  std::string error;
  std::unique_ptr<UndoJournal::Writer> journal;
  // A failed Begin leaves `journal` null; `error` is not used further.
  if (tried > 0) journal = UndoJournal::Writer::Begin(UndoJournal::DefaultFolder(), error);
  // The names as they were, for the message about refusals.
  std::vector<std::string> before;
  before.reserve(static_cast<size_t>(targets_->rowCount()));
  for (const TargetEntry& entry : targets_->Entries()) before.push_back(entry.currentName);

  const std::vector<RenameExecution::EntryOutcome> outcomes = RenameExecution::Run(
      targets_->Entries(), FileSys::Real(), [this] { return GetUUID().toStdString(); },
      journal.get());
  bool renamed = false;
  std::vector<std::pair<std::string, int>> refused;
  // Outcomes are indexed by row, in the same order as the entries and `before`.
  for (size_t row = 0; row < outcomes.size(); ++row) {
    if (outcomes[row].outcome == RenameExecution::Outcome::Renamed) {
      targets_->RenewIcon(static_cast<int>(row));
      renamed = true;
    } else if (outcomes[row].outcome == RenameExecution::Outcome::Refused) {
      // The error is stored as an int and cast back to FileSys::Error in ShowRefusals.
      refused.emplace_back(before[row], static_cast<int>(outcomes[row].error));
    }
  }
  if (journal) {
    journal->Finish();
    // A finished journal goes on the undo stack only if something was renamed.
    if (renamed) runs_.push_back(journal->Path());
  }
  targets_->NamesChanged();
  // Forgotten before the simulation, because the run has changed the folders.
  conflicts_->Forget();
  RenameSimulation();
  RedrawLists();
  if (!refused.empty()) ShowRefusals(tried, refused);
}

void Window1::ShowRefusals(std::size_t tried,
                           const std::vector<std::pair<std::string, int>>& refused) {
  // Closing the old box also deletes it, because of WA_DeleteOnClose.
  if (QMessageBox* old = RefusalMessage()) old->close();
  // The first placeholder takes the refused count and the second the tried count.
  const QString title = FromUtf8(Localized::Could_Not_Rename())
                            .arg(static_cast<qulonglong>(refused.size()))
                            .arg(static_cast<qulonglong>(tried));
  QStringList lines;
  for (const auto& [name, error] : refused) {
    lines << QStringLiteral("%1 \u2014 %2")
                 .arg(FromUtf8(name), FromUtf8(RefusalReason(static_cast<FileSys::Error>(error))));
  }
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Quillane"), title,
                              QMessageBox::Ok, this);
  box->setObjectName(QLatin1String(kRefusalMessageName));
  box->setAttribute(Qt::WA_DeleteOnClose);
  // A long list goes behind the details button; a short one is shown.
  constexpr qsizetype kShown = 12;
  // Twelve lines show in full; thirteen show the first twelve and an ellipsis, with all of them
  // under details.
  if (lines.size() <= kShown) {
    box->setInformativeText(lines.join(QLatin1Char('\n')));
  } else {
    box->setInformativeText(lines.mid(0, kShown).join(QLatin1Char('\n')) +
                            QStringLiteral("\n\u2026"));
    box->setDetailedText(lines.join(QLatin1Char('\n')));
  }
  box->open();
}

QMessageBox* Window1::RefusalMessage() const {
  // Only a visible box counts; a hidden one would not be closed again.
  for (QMessageBox* box : findChildren<QMessageBox*>(QLatin1String(kRefusalMessageName))) {
    if (box->isVisible()) return box;
  }
  return nullptr;
}

bool Window1::UndoLastRun() {
  if (runs_.empty()) return false;
  const std::string journal = runs_.back();
  // Popped before loading, so a journal that fails to load is dropped and the next undo reaches
  // the run before it.
  runs_.pop_back();
  const std::optional<UndoJournal::RunInfo> run = UndoJournal::Load(journal);
  if (!run) return false;
  const UndoJournal::UndoReport report = UndoJournal::Undo(*run, FileSys::Real());

  // The rows follow their items back, and so do rows inside restored folders.
  std::map<std::string, int> rowOf;
  // A span over the model's own entries: the edits below change the model directly and are
  // announced by NamesChanged.
  std::span<TargetEntry> entries = targets_->Entries();
  for (size_t row = 0; row < entries.size(); ++row) {
    // Rows without a path are left out; when two rows share a path, emplace keeps the first.
    if (!entries[row].path.empty()) rowOf.emplace(entries[row].path, static_cast<int>(row));
  }
  for (const UndoJournal::UndoItem& item : report.items) {
    if (item.status != UndoJournal::Status::Restored) continue;
    // `from` is where the item is now, under its new name, and `to` is where undo put it back.
    const std::string from = FileSys::Join(item.dir, item.source);
    const std::string to = FileSys::Join(item.dir, item.from);
    std::vector<std::pair<std::string, int>> moved;
    if (auto it = rowOf.find(from); it != rowOf.end()) {
      entries[static_cast<size_t>(it->second)].currentName = item.from;
      targets_->RenewIcon(it->second);
      moved.emplace_back(to, it->second);
      rowOf.erase(it);
    }
    // The trailing slash keeps "/a/b" from matching "/a/bc"; in the sorted map the descendants
    // follow one another from lower_bound, so "/x/new/f" becomes "/x/old/f".
    const std::string below = from + "/";
    for (auto it = rowOf.lower_bound(below); it != rowOf.end() && it->first.starts_with(below);) {
      moved.emplace_back(to + it->first.substr(from.size()), it->second);
      it = rowOf.erase(it);
    }
    // The rows are put back only after the scan, under their new paths, so later items in the
    // report find them.
    for (auto& [path, row] : moved) {
      entries[static_cast<size_t>(row)].path = path;
      rowOf.emplace(std::move(path), row);
    }
  }
  targets_->NamesChanged();
  conflicts_->Forget();
  RenameSimulation();
  RedrawLists();
  return true;
}

bool Window1::RespondsTo(const QString& selector) const {
  return selector == u"undo:";
}

bool Window1::Validate(const QString& selector, int tag) const {
  (void)tag;
  return selector == u"undo:" && CanUndoRun();
}

bool Window1::Perform(const QString& selector, int tag) {
  (void)tag;
  return selector == u"undo:" && UndoLastRun();
}

std::unique_ptr<QMenu> Window1::BuildSettingMenu() {
  auto menu = std::make_unique<QMenu>(this);
  // Each action carries its command tag, which SettingButton1_Action passes to SettingMenuCommand.
  auto add = [&](const std::string& text, int tag) {
    QAction* action = menu->addAction(FromUtf8(text));
    action->setData(tag);
    return action;
  };
  const bool hasRows = targets_->rowCount() > 0;
  add(Localized::Turn_Off_All_Sidebar(), kTurnOffAllSidebar);
  add(Localized::Reset_Sidebar(), kResetSidebar);
  add(Preferences::pIsShowDescription ? Localized::Dont_Show_Sidebar_Descriptions()
                                      : Localized::Show_Sidebar_Descriptions(),
      kToggleDescriptions);
  menu->addSeparator();
  // Target commands are disabled when the list is empty.
  add(Localized::Turn_Off_All_Targets(), kTurnOffAllTargets)->setEnabled(hasRows);
  add(Localized::Turn_On_All_Targets(), kTurnOnAllTargets)->setEnabled(hasRows);
  menu->addSeparator();
  QAction* show = add(LocalizedMenu::kShowInFinder(), kShowInFinder);
  show->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
  show->setEnabled(ListBoxName->SelectedRow() >= 0);
  QAction* reload = add(Localized::kReload(), kReload);
  reload->setShortcut(QKeySequence(QStringLiteral("Shift+Ctrl+R")));
  reload->setEnabled(hasRows);
  return menu;
}

void Window1::SettingButton1_Action(int x, int y) {
  (void)x;
  (void)y;
  std::unique_ptr<QMenu> menu = BuildSettingMenu();
  // One point up and left of the button's lower-left corner.
  const QPoint at = SettingButton1->mapToGlobal(QPoint(-1, SettingButton1->height() - 1));
  QAction* chosen = menu->exec(at);
  // A dismissed menu returns null, and nothing happens.
  if (!chosen) return;
  SettingMenuCommand(chosen->data().toInt());
}

void Window1::SettingMenuCommand(int tag) {
  switch (tag) {
    case kTurnOffAllSidebar: {
      ListBox1->SelectNone();
      RuleCatalogue::Checks none{};
      ListBox1->Rules()->SetChecks(none);
      RenameSimulation();
      RedrawLists();
      break;
    }
    case kResetSidebar:
      ListBox1->SelectNone();
      ListBox1->Rules()->SetChecks(RuleCatalogue::DefaultChecks());
      RenameSimulation();
      RedrawLists();
      break;
    case kToggleDescriptions:
      // The label keeps its text until the sidebar's selection next changes.
      Preferences::pIsShowDescription = !Preferences::pIsShowDescription;
      break;
    case kTurnOffAllTargets:
    case kTurnOnAllTargets:
      // One case covers both commands; the tag decides whether the targets are enabled or
      // disabled.
      targets_->SetAllEnabled(tag == kTurnOnAllTargets);
      RenameSimulation();
      RedrawLists();
      break;
    case kShowInFinder:
      ShowInFinder_SelecredRow();
      break;
    case kReload:
      Reload();
      RedrawLists();
      break;
    default:
      break;
  }
}

void Window1::ListBox1_CellAction(int row) {
  RenameSimulation();
  // The toggled row is selected again after the simulation.
  ListBox1->SelectRow(row);
  RedrawLists();
}

void Window1::ListBox1_SelectionChanged() {
  if (!Preferences::pIsShowDescription) {
    Label1->setText(QString());
    return;
  }
  // The row may be negative when nothing is selected; RuleDescriptions::ForRow gets it as it is.
  Label1->setText(RuleDescriptions::ForRow(ListBox1->SelectedRow()));
}

void Window1::ListBoxName_CellAction(int row) {
  (void)row;
  RenameSimulation();
  RedrawLists();
}

void Window1::ListBoxName_DoublePressed() {
  const int row = ListBoxName->SelectedRow();
  if (row < 0) return;
  // A copy, so the path stays usable while the menu runs its own event loop.
  const std::string path = targets_->Entry(row).path;
  if (path.empty() || !FileSys::Real().Exists(path)) return;
  QMenu menu(this);
  QAction* show = menu.addAction(FromUtf8(LocalizedMenu::kShowInFinder()));
  show->setData(0);
  if (menu.exec(QCursor::pos()) == show) ShowInFinder(path);
}

void Window1::StoreSettingsOnce() {
  // A second close does not store the settings again.
  if (settingsStored_) return;
  settingsStored_ = true;
  const QRect bounds = geometry();
  // Content-area geometry, the form that Opening reads back from pWindowLTWH.
  Preferences::pWindowLTWH = {bounds.x(), bounds.y(), bounds.width(), bounds.height()};
  Preferences::pChecks = ListBox1->Rules()->SavedChecks();
}

bool Window1::HasMenuHandler(const QString& itemName) const {
  return itemName == QLatin1String("FileShowInFinder") || itemName == QLatin1String("FileReload") ||
         itemName == QLatin1String("WindowAdjustPosition");
}

bool Window1::MenuItemEnabled(const QString& itemName) const {
  if (itemName == QLatin1String("FileReload")) return targets_->rowCount() > 0;
  if (itemName == QLatin1String("FileShowInFinder")) {
    const int row = ListBoxName->SelectedRow();
    return row >= 0 && FileSys::Real().Exists(targets_->Entry(row).path);
  }
  // WindowAdjustPosition is always enabled, and names not handled here are disabled.
  return itemName == QLatin1String("WindowAdjustPosition");
}

bool Window1::HandleMenuItem(const QString& itemName) {
  if (itemName == QLatin1String("FileShowInFinder")) {
    ShowInFinder_SelecredRow();
    return true;
  }
  if (itemName == QLatin1String("FileReload")) {
    Reload();
    return true;
  }
  if (itemName == QLatin1String("WindowAdjustPosition")) {
    WindowEx::AdjustWindow(this);
    return true;
  }
  return false;
}

void Window1::closeEvent(QCloseEvent* event) {
  StoreSettingsOnce();
  event->accept();
  emit closed();
}

void Window1::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // Restored from the dock / task bar.
    if ((change->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized)) {
      WindowEx::AdjustWindow(this);
    }
  }
}

void Window1::keyPressEvent(QKeyEvent* event) {
  // The Rename button is the window's default button: Return presses it.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier) {
    if (PushButtonRun->isEnabled()) PushButtonRun->click();
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

Qt::DropAction Window1::DropActionFor(Qt::DropActions possible) {
  // The items stay where they are: a source told "moved" might delete them.
  if (possible & Qt::CopyAction) return Qt::CopyAction;
  if (possible & Qt::LinkAction) return Qt::LinkAction;
  return Qt::IgnoreAction;
}

namespace {

// Accepts a drag of file URLs as a copy (or link), whatever the source proposes.
bool AcceptAsCopy(QDropEvent* event) {
  const Qt::DropAction action = Window1::DropActionFor(event->possibleActions());
  // A drag without URLs, or offering neither copy nor link, is refused and nothing is dropped.
  if (!event->mimeData()->hasUrls() || action == Qt::IgnoreAction) {
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
    return false;
  }
  event->setDropAction(action);
  event->accept();
  return true;
}

}  // namespace

void Window1::dragEnterEvent(QDragEnterEvent* event) {
  AcceptAsCopy(event);
}

void Window1::dragMoveEvent(QDragMoveEvent* event) {
  AcceptAsCopy(event);
}

void Window1::dropEvent(QDropEvent* event) {
  if (!AcceptAsCopy(event)) return;
  // Only a drop that AcceptAsCopy accepts reaches DropObject, and so TakeIn.
  DropObject(event->mimeData()->urls());
}

void Window1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (firstShowChecked_) return;
  firstShowChecked_ = true;
  // The frame (title bar) is known only now, and with a window manager only
  // once it has framed the window: check the placement again at both points.
  WindowEx::AdjustWindow(this);
  // The filter waits for the native window's first exposure.
  if (QWindow* handle = windowHandle()) handle->installEventFilter(this);
}

bool Window1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
    // Removed when the first exposed Expose arrives, so this second adjustment runs only once.
    windowHandle()->removeEventFilter(this);
    WindowEx::AdjustWindow(this);
  }
  return QMainWindow::eventFilter(watched, event);
}
