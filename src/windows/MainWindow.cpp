#include "windows/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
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
#include "engine/FolderEncoding.h"
#include "engine/LegacyEncoding.h"
#include "engine/RenameExecution.h"
#include "engine/RenameRun.h"
#include "engine/RenameSimulation.h"
#include "engine/UndoJournal.h"
#include "l10n/Localized.h"
#include "menus/MainMenuBar.h"
#include "platform/FocusRing.h"
#include "platform/Platform.h"
#include "prefs/Preferences.h"
#include "sidebar/RuleDescriptions.h"
#include "sidebar/RuleSidebar.h"
#include "targets/TargetListModel.h"
#include "targets/TargetListView.h"
#include "windows/ModalWork.h"
#include "windows/SettingButton.h"
#include "windows/WindowPlacement.h"
#include "windows/WindowTexts.h"

namespace {

MainWindow* g_window = nullptr;

QString FromUtf8(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QFont SmallSystemFont() {
  QFont font = QApplication::font();
  const qreal size = font.pointSizeF();
  if (size > 0) font.setPointSizeF(std::max<qreal>(7.0, size - 1.0));
  return font;
}

// Whether the row's item was there when last read; the menus ask this
// without a look at the disk, which may not answer.
bool Showable(const TargetEntry& entry) {
  return !entry.path.empty() &&
         (entry.kind == FileSys::ItemKind::File || entry.kind == FileSys::ItemKind::Folder);
}

// The native path bytes of a file URL; empty for anything else. Percent
// escapes are decoded to bytes, so names that are not UTF-8 survive.
std::string PathOfUrl(const QUrl& url) {
  if (!url.isValid() || !url.isLocalFile()) return {};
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

constexpr const char* kRefusalMessageName = "RenameRefusals";
constexpr const char* kUndoMessageName = "UndoProblems";

// A fresh random UUID as text (upper case); safe on any thread.
std::string NewUuid() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

// What the window's file-system work runs on, besides its own copies.
struct WorkContext {
  FileSys::FileSystem* fs = nullptr;
  std::shared_ptr<Conflicts::Predictor> conflicts;
  // Filled by ReadFolderFacts.
  std::map<std::string, bool> composition;
};

// Reads what the simulation and the conflict marking will ask of the
// entries' folders, so that the UI thread never waits for a volume.
void ReadFolderFacts(WorkContext& context, std::span<const TargetEntry> entries) {
  context.conflicts->Forget();
  context.conflicts->ReadAhead(entries);
  // A read-ahead first waits for the one before it: an empty one thus waits
  // for the folders above to be read.
  context.conflicts->ReadAhead({});
  context.composition.clear();
  for (const TargetEntry& entry : entries) {
    if (entry.path.empty()) continue;
    std::string folder = FileSys::ParentOf(entry.path);
    if (context.composition.count(folder) != 0) continue;
    const bool change = Platform::CompositionIsChange(folder);
    context.composition.emplace(std::move(folder), change);
  }
}

// The entries for the items at `paths`; stops early when cancelled.
std::vector<TargetEntry> ReadIntake(FileSys::FileSystem& fs, const std::vector<std::string>& paths,
                                    ModalWork::Control& control) {
  std::vector<TargetEntry> entries;
  entries.reserve(paths.size());
  control.SetTotal(paths.size());
  // Each folder's identity is recorded now, so that a rename later happens
  // only in the folder that was read (dropped items mostly share one).
  std::string lastDir;
  FileSys::FolderId lastId;
  bool first = true;
  std::size_t done = 0;
  for (const std::string& path : paths) {
    if (control.Cancelled()) break;
    control.SetDone(done++);
    if (path.empty()) continue;  // no file reference
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string::npos
                                      ? std::string_view(path)
                                      : std::string_view(path).substr(slash + 1);
    if (name.empty() || name.front() == '.') continue;
    const std::string_view dir = slash == std::string::npos
                                     ? std::string_view(".")
                                     : std::string_view(path).substr(0, slash);
    if (first || dir != lastDir) {
      lastDir.assign(dir);
      lastId = fs.Identify(lastDir);
      first = false;
    }
    entries.push_back(TargetEntry{path, std::string(name), std::string(), true, lastId});
    entries.back().kind = fs.KindOf(path);
  }
  return entries;
}

// Reads the entries' current names as their folders hold them now (the
// spelling may differ on volumes that ignore case), and what their items
// are. Returns how many rows were read: all of them, or up to the first item
// that is gone when `stopAtMissing` (later rows keep their names and kinds;
// that one is marked gone), or up to a cancel.
std::size_t ReadNames(FileSys::FileSystem& fs, std::vector<TargetEntry>& entries,
                      bool stopAtMissing, ModalWork::Control& control) {
  control.SetTotal(entries.size());
  // One folder open at a time, its listing read once.
  std::string dir;
  FileSys::FolderId dirId;
  std::unique_ptr<FileSys::Folder> folder;
  std::optional<FileSys::Listing> listing;
  for (std::size_t row = 0; row < entries.size(); ++row) {
    if (control.Cancelled()) return row;
    control.SetDone(row);
    TargetEntry& entry = entries[row];
    const std::string& path = entry.path;
    if (!path.empty() && (!folder || FileSys::ParentOf(path) != dir || !(entry.folder == dirId))) {
      dir = FileSys::ParentOf(path);
      dirId = entry.folder;
      FileSys::Error error;
      folder = fs.OpenFolder(dir, dirId, error);
      listing.reset();
    }
    const std::string name = FileSys::NameOf(path);
    if (path.empty() || !folder || !folder->Exists(name)) {
      entry.kind = FileSys::ItemKind::Gone;
      if (stopAtMissing) return row;
      continue;
    }
    entry.kind = fs.KindOf(path);
    if (!listing) {
      auto names = folder->Names();
      listing.emplace(names ? std::move(*names) : std::vector<std::string>{});
    }
    entry.currentName = listing->Stored(name).value_or(name);
  }
  return entries.size();
}

// The run's progress in the modal progress; Cancel stops the run after the
// item in flight.
class WorkProgress final : public RenameRun::Progress {
 public:
  explicit WorkProgress(ModalWork::Control& control) : control_(control) {}
  void Planned(std::size_t steps) override { control_.SetTotal(steps); }
  void Done(std::size_t done) override { control_.SetDone(done); }
  bool StopRequested() override { return control_.Cancelled(); }

 private:
  ModalWork::Control& control_;
};

// An item a run or an undo left alone: its name and why.
using NamedProblem = std::pair<std::string, std::string>;

std::string UndoProblemReason(const UndoJournal::UndoItem& item) {
  switch (item.status) {
    case UndoJournal::Status::OldNameTaken:
      return Localized::Undo_OldNameTaken();
    case UndoJournal::Status::Missing:
      return Localized::Undo_Missing();
    case UndoJournal::Status::Refused:
      return RefusalReason(item.error);
    default:
      return UndoJournal::Describe(item);
  }
}

std::vector<NamedProblem> UndoProblems(const UndoJournal::UndoReport& report) {
  std::vector<NamedProblem> problems;
  for (const UndoJournal::UndoItem& item : report.items) {
    if (RunUndo::IsProblem(item)) problems.emplace_back(item.to, UndoProblemReason(item));
  }
  return problems;
}

// A list of names with reasons, the first few shown and a long list behind
// the details button.
void SetProblemLines(QMessageBox& box, const std::vector<NamedProblem>& problems) {
  QStringList lines;
  for (const auto& [name, reason] : problems) {
    lines << QStringLiteral("%1 \u2014 %2").arg(FromUtf8(name), FromUtf8(reason));
  }
  constexpr qsizetype kShown = 12;
  if (lines.size() <= kShown) {
    box.setInformativeText(lines.join(QLatin1Char('\n')));
  } else {
    box.setInformativeText(lines.mid(0, kShown).join(QLatin1Char('\n')) +
                           QStringLiteral("\n\u2026"));
    box.setDetailedText(lines.join(QLatin1Char('\n')));
  }
}

}  // namespace

// The window's own surface: paints the title strip and the divider lines,
// lays out the anchored target list, and takes background clicks.
class MainWindow::Surface : public QWidget {
 public:
  explicit Surface(MainWindow* window) : QWidget(window), window_(window) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const bool dark = Platform::IsDarkAppearance();
    QPainter painter(this);
    const QRect list = window_->ListBoxName->geometry();
    if (dark) painter.fillRect(rect(), QColor(0x2A, 0x2A, 0x2A));
    painter.fillRect(QRect(list.left(), 0, width() - list.left(), list.top() - 1),
                     dark ? QColor(0x1C, 0x1C, 0x1C) : QColor(0xFF, 0xFF, 0xFF));

    // The product name is a disabled label; its colour follows the appearance.
    const QColor nameColor = dark ? QColor(255, 255, 255, 221) : QColor(0, 0, 0, 187);
    QLabel* name = window_->LabelAppName;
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
      line = Platform::UsesFlatListStyle() ? QColor(0xE0, 0xE0, 0xE0) : QColor(0xC0, 0xC0, 0xC0);
    }
    painter.fillRect(QRect(list.left() - 1, 0, 1, height()), line);
    painter.fillRect(QRect(list.left() - 1, list.top() - 1, width() - list.left() + 1, 1), line);
  }

  void mousePressEvent(QMouseEvent* event) override {
    // Only a press outside every control clears the sidebar's selection.
    if (!childAt(event->position().toPoint())) window_->ListBox1->SelectNone();
    event->ignore();
  }

  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    window_->LayoutAnchored();
  }

 private:
  MainWindow* window_;
};

MainWindow::MainWindow(QWidget* parent, FileSys::FileSystem* fs)
    : QMainWindow(parent),
      fs_(fs != nullptr ? fs : &FileSys::Real()),
      conflicts_(std::make_shared<Conflicts::Predictor>(fs != nullptr ? *fs : FileSys::Real())) {
  g_window = this;
  work_ = new ModalWork(this);
  setWindowTitle(QStringLiteral("Quillane"));
  setWindowFlag(Qt::WindowFullscreenButtonHint, false);
  MainMenuBar::Install(this);
  resize(kDesignWidth, kDesignHeight);
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  setMaximumSize(32000, 32000);
  CreateControls();
  Opening();
}

MainWindow::~MainWindow() {
  if (g_window == this) g_window = nullptr;
}

MainWindow* MainWindow::Instance() {
  return g_window;
}

void MainWindow::CreateControls() {
  surface_ = new Surface(this);
  setCentralWidget(surface_);
  surface_->resize(kDesignWidth, kDesignHeight);

  PushButtonRun = new QPushButton(FromUtf8(Localized::kRename()), surface_);
  PushButtonRun->setGeometry(15, 38, 214, 20);
  PushButtonRun->setDefault(true);
  PushButtonRun->setEnabled(false);
  connect(PushButtonRun, &QPushButton::clicked, this, &MainWindow::PushButtonRun_Pressed);
  // As the default button it already has the outline Fusion gives focus.
  FocusRing::Install(PushButtonRun, 2);

  ListBox1 = new RuleSidebar(surface_);
  ListBox1->setGeometry(0, 74, 315, 388);
  ListBox1->setFont(SmallSystemFont());

  targets_ = new TargetListModel(this);
  ListBoxName = new TargetListView(surface_);
  ListBoxName->setModel(targets_);
  // A row read in another encoding, or left as is: the proposals change.
  connect(ListBoxName, &TargetListView::decodeChosen, this, [this] {
    if (!work_->Busy()) RenameSimulation();
  });
  ListBoxName->setGeometry(316, 38, 434, 569);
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
  connect(SettingButton1, &SettingButton::Action, this, &MainWindow::SettingButton1_Action);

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
  ListBox1->Rules()->Restore(Preferences::pChecks);
  connect(ListBox1->Rules(), &RuleSidebarModel::ruleToggled, this,
          &MainWindow::ListBox1_CellAction);
  connect(ListBox1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &MainWindow::ListBox1_SelectionChanged);

  connect(targets_, &TargetListModel::targetToggled, this, &MainWindow::ListBoxName_CellAction);
  connect(ListBoxName, &TargetListView::mousePressed, ListBox1, &RuleSidebar::SelectNone);
  connect(ListBoxName, &TargetListView::doublePressed, this,
          &MainWindow::ListBoxName_DoublePressed);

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

void MainWindow::Opening() {
  WindowPlacement::SetFullHeight(this);
  setAcceptDrops(true);
  if (LocalizedMenu::kLang() == "ja") ApplyJapaneseLayout();

  const auto& ltwh = Preferences::pWindowLTWH;
  // A hand-edited list of fewer than four entries counts as no saved bounds.
  if (Preferences::Prefs && Preferences::Prefs->Has("WindowLTWH") && ltwh.size() >= 4) {
    // The window's own left, top, width and height, as closing stores them
    // (content area, not the frame the window manager adds).
    auto clamp = [](std::int64_t v, std::int64_t lo, std::int64_t hi) {
      return static_cast<int>(std::clamp(v, lo, hi));
    };
    setGeometry(clamp(ltwh[0], -1000000, 1000000), clamp(ltwh[1], -1000000, 1000000),
                clamp(ltwh[2], 0, 32000), clamp(ltwh[3], 0, 32000));
  }
  WindowPlacement::AdjustWindow(this);
  QThread::msleep(100);

  // One forced relayout, leaving the geometry as it was.
  const QSize size = this->size();
  resize(size.width(), size.height() + 1);
  resize(size);
}

void MainWindow::ApplyJapaneseLayout() {
  ListBox1->resize(ListBox1->width() - 50, ListBox1->height());
  Separator1->resize(195, Separator1->height());
  Label1->resize(195, Label1->height());
  LabelAppName->move(LabelAppName->x() - 50, LabelAppName->y());
  const QRect list = ListBoxName->geometry();
  ListBoxName->setGeometry(list.x() - 50, list.y(), list.width() + 50, list.height());
  setMinimumWidth(minimumWidth() - 50);
  resize(width() - 50, height());
  LayoutAnchored();
}

int MainWindow::DescriptionHeight() {
  // The tallest description at the label's width, and never less than three
  // lines; measured again only when the width or the font changes.
  const int width = Label1->width();
  const QFont font = Label1->font();
  if (descriptionHeight_ > 0 && width == descriptionWidth_ && font == descriptionFont_) {
    return descriptionHeight_;
  }
  const QMargins margins = Label1->contentsMargins();
  const int lineWidth = std::max(1, width - margins.left() - margins.right());
  const QFontMetrics metrics(font);
  int height = 3 * metrics.lineSpacing();
  for (int row = 0; row < RuleSidebarModel::kRows; ++row) {
    const QRect used = metrics.boundingRect(QRect(0, 0, lineWidth, 100000),
                                            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                            RuleDescriptions::ForRow(row));
    height = std::max(height, used.height());
  }
  descriptionWidth_ = width;
  descriptionFont_ = font;
  descriptionHeight_ = height + margins.top() + margins.bottom() + 2;
  return descriptionHeight_;
}

void MainWindow::LayoutAnchored() {
  if (!surface_ || !ListBoxName) return;
  const QRect list = ListBoxName->geometry();
  const int width = surface_->width() - list.x() - listRightMargin_;
  const int height = surface_->height() - list.y() - listBottomMargin_;
  ListBoxName->setGeometry(list.x(), list.y(), std::max(0, width), std::max(0, height));
  LayoutLeftColumn();
}

void MainWindow::LayoutLeftColumn() {
  if (!ListBox1 || !Separator1 || !Label1 || !PushButtonRun || !SettingButton1) return;
  // The design places the sidebar at 74 and the description at 482 of a
  // 608-high window. A menu bar inside the window takes height that the
  // design counts as free, so in a short window the description moves up to
  // keep all its lines, and the sidebar moves up under the Rename button
  // (shrinking, with a scroll bar, only when even the moves below are not
  // enough, as with a very large system font).
  constexpr int kSidebarTop = 74, kSidebarHeight = 388;
  constexpr int kLabelTop = 482, kLabelHeight = 81;
  constexpr int kBottomMargin = 4, kSeparatorGap = 6;
  const int rows = RuleSidebarModel::kRows * RuleSidebar::kRowHeight;
  const int surfaceHeight = surface_->height();
  const int labelHeight = std::max(DescriptionHeight(), kLabelHeight);
  const int needed = DescriptionHeight();
  const int labelTop = std::min(kLabelTop, surfaceHeight - kBottomMargin - needed);
  const int separatorHeight = kLabelTop - (kSidebarTop + kSidebarHeight) - 2;  // 18 by design
  int sidebarBottom = std::min(kSidebarTop + kSidebarHeight, labelTop - 2);
  int separatorTop = sidebarBottom - 2;
  if (labelTop < kLabelTop) {
    // Short window: a narrow band for the separator line.
    sidebarBottom = labelTop - kSeparatorGap;
    separatorTop = sidebarBottom;
  }
  // Still short of room for every rule: the Rename button and the gear
  // move up too, into the strip beside the product name.
  constexpr int kRunTop = 38, kGearTop = 40, kRunHeight = 20, kHighestRunTop = 12;
  constexpr int kUnderRun = 2;
  const int shortBy = rows - (sidebarBottom - (kRunTop + kRunHeight + kUnderRun));
  const int lift = std::clamp(shortBy, 0, kRunTop - kHighestRunTop);
  PushButtonRun->move(PushButtonRun->x(), kRunTop - lift);
  SettingButton1->move(SettingButton1->x(), kGearTop - lift);
  int sidebarTop = std::min(kSidebarTop, sidebarBottom - rows);
  sidebarTop = std::max(sidebarTop, kRunTop - lift + kRunHeight + kUnderRun);
  ListBox1->setGeometry(ListBox1->x(), sidebarTop, ListBox1->width(),
                        std::max(0, sidebarBottom - sidebarTop));
  Separator1->setGeometry(Separator1->x(), separatorTop, Separator1->width(),
                          labelTop < kLabelTop ? labelTop - separatorTop : separatorHeight + 2);
  Label1->setGeometry(Label1->x(), labelTop, Label1->width(),
                      std::max(needed, std::min(labelHeight, surfaceHeight - labelTop)));
}

void MainWindow::RedrawLists() {
  ListBoxName->viewport()->update();
  ListBox1->viewport()->update();
}

void MainWindow::SetRenameEnabled(bool enabled) {
  if (!enabled && focusWidget() == PushButtonRun) ListBoxName->setFocus(Qt::OtherFocusReason);
  PushButtonRun->setEnabled(enabled);
}

void MainWindow::RenameSimulation() {
  RenameSimulation::Options options;
  options.fromEncoding = LegacyEncoding::Choice::Auto;
  options.repair = true;
  // Asked only for names that compose; each folder once, mostly read on the
  // worker beforehand.
  options.compositionIsChangeAt = [this](const std::string& path) {
    const std::string folder = FileSys::ParentOf(path);
    auto it = composition_.find(folder);
    if (it == composition_.end()) {
      it = composition_.emplace(folder, Platform::CompositionIsChange(folder)).first;
    }
    return it->second;
  };
  const RenameSimulation::Result result =
      RenameSimulation::Run(targets_->Entries(), ListBox1->Rules()->Checks(), options);
  // The proposals that the run would skip, against the folders as last read.
  conflicts_->Mark(targets_->Entries());
  ListBox1->Rules()->SetHits(result.hits);
  SetRenameEnabled(result.renameEnabled);
  targets_->ProposalsChanged();
  ListBox1->viewport()->update();
}

void MainWindow::DropObject(const QList<QUrl>& urls) {
  std::vector<std::string> paths;
  paths.reserve(static_cast<size_t>(urls.size()));
  for (const QUrl& url : urls) {
    std::string path = PathOfUrl(url);
    if (!path.empty()) paths.push_back(std::move(path));
  }
  TakeIn(paths);
}

void MainWindow::TakeIn(const std::vector<std::string>& paths) {
  if (work_->Busy()) {
    // Nothing else runs during file-system work; the latest batch waits.
    pendingIntake_ = paths;
    return;
  }
  targets_->Clear();
  runs_.clear();  // undo belongs to the list it was run from
  composition_.clear();
  conflicts_->Forget();
  SetRenameEnabled(false);
  struct Intake {
    WorkContext context;
    std::vector<std::string> paths;
    std::vector<TargetEntry> entries;
  };
  auto intake = std::make_shared<Intake>();
  intake->context = WorkContext{fs_, conflicts_, {}};
  intake->paths = paths;
  const ModalWork::Result result =
      work_->Run(FromUtf8(Localized::Work_Reading()), [intake](ModalWork::Control& control) {
        intake->entries = ReadIntake(*intake->context.fs, intake->paths, control);
        ReadFolderFacts(intake->context, intake->entries);
        FolderEncoding::Mark(intake->entries);
      });
  if (result == ModalWork::Result::Abandoned) return;
  if (!intake->entries.empty()) {
    composition_ = std::move(intake->context.composition);
    targets_->Replace(std::move(intake->entries));
    ListBoxName->sortByColumn(0, Qt::AscendingOrder);
    RenameSimulation();
    RedrawLists();
  }
  emit takenIn();
  TakePendingIn();
}

void MainWindow::TakePendingIn() {
  if (!pendingIntake_) return;
  QTimer::singleShot(0, this, [this] {
    if (!pendingIntake_ || work_->Busy()) return;
    std::vector<std::string> paths = std::move(*pendingIntake_);
    pendingIntake_.reset();
    TakeIn(paths);
  });
}

void MainWindow::Reload() {
  if (targets_->rowCount() == 0 || work_->Busy()) return;
  struct Names {
    WorkContext context;
    std::vector<TargetEntry> entries;
    std::size_t read = 0;
  };
  auto names = std::make_shared<Names>();
  names->context = WorkContext{fs_, conflicts_, {}};
  names->entries.assign(targets_->Entries().begin(), targets_->Entries().end());
  const ModalWork::Result result =
      work_->Run(FromUtf8(Localized::Work_Reading()), [names](ModalWork::Control& control) {
        names->read = ReadNames(*names->context.fs, names->entries, true, control);
        ReadFolderFacts(names->context, names->entries);
        FolderEncoding::Mark(names->entries);
      });
  if (result == ModalWork::Result::Abandoned) return;
  composition_ = std::move(names->context.composition);
  for (std::size_t row = 0; row < names->read; ++row) {
    targets_->SetCurrentName(static_cast<int>(row), std::move(names->entries[row].currentName));
  }
  std::span<TargetEntry> entries = targets_->Entries();
  for (std::size_t row = 0; row < entries.size() && row < names->entries.size(); ++row) {
    entries[row].folderEncoding = names->entries[row].folderEncoding;
    if (entries[row].kind == names->entries[row].kind) continue;
    entries[row].kind = names->entries[row].kind;
    targets_->RenewIcon(static_cast<int>(row));
  }
  if (names->read < names->entries.size()) {
    RedrawLists();
    TakePendingIn();
    return;  // stopped: later rows keep their names, no simulation
  }
  RenameSimulation();
  RedrawLists();
  TakePendingIn();
}

void MainWindow::ShowInFinder(const std::string& path) {
  if (path.empty()) return;
  QPointer<MainWindow> self(this);
  Platform::RevealInFileManager(path, [self] {
    if (self) self->ShowNoFileManagerMessage();
  });
}

void MainWindow::ShowNoFileManagerMessage() {
  // Small and window-modal, so it never blocks the code that reported it.
  auto* box = new QMessageBox(QMessageBox::Information, windowTitle(), WindowTexts::NoFileManager(),
                              QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("NoFileManagerMessage"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  box->open();
}

void MainWindow::ShowInFinder_SelecredRow() {
  const int row = ListBoxName->SelectedRow();
  if (row < 0) return;
  if (!Showable(targets_->Entry(row))) return;
  ShowInFinder(targets_->Entry(row).path);
}

QString MainWindow::GetUUID() {
  return QString::fromStdString(NewUuid());
}

void MainWindow::PushButtonRun_Pressed() {
  if (work_->Busy()) return;
  struct Run {
    WorkContext context;
    std::vector<TargetEntry> entries;
    std::unique_ptr<RenameRun> rename;
    RenameRun::Outcomes outcomes;
    std::string journal;
  };
  auto run = std::make_shared<Run>();
  run->rename = std::make_unique<RenameRun>(*fs_);
  if (!OpenJournal(*run->rename)) return;
  run->context = WorkContext{fs_, conflicts_, {}};
  run->entries.assign(targets_->Entries().begin(), targets_->Entries().end());

  const ModalWork::Result result =
      work_->Run(FromUtf8(Localized::Work_Renaming()), [run](ModalWork::Control& control) {
        WorkProgress progress(control);
        run->outcomes = run->rename->RenameAll(run->entries, NewUuid, &progress);
        run->journal = run->rename->Finish();
        run->rename.reset();
        ReadFolderFacts(run->context, run->entries);
      });
  if (result == ModalWork::Result::Abandoned) return;
  TakeRunOutcomes(run->entries, run->outcomes.entries);
  if (!run->journal.empty()) runs_.push_back(run->journal);
  composition_ = std::move(run->context.composition);
  targets_->NamesChanged();
  RenameSimulation();
  RedrawLists();
  if (!run->outcomes.refused.empty()) ShowRefusals(run->outcomes.refused);
  TakePendingIn();
}

void MainWindow::TakeRunOutcomes(std::vector<TargetEntry>& ran,
                                 const std::vector<RenameExecution::EntryOutcome>& outcomes) {
  // The rows take what the run did to their items: a new name, or a new path
  // inside a renamed folder. Proposals are made afresh afterwards.
  std::span<TargetEntry> entries = targets_->Entries();
  for (std::size_t row = 0; row < entries.size() && row < outcomes.size(); ++row) {
    entries[row].path = std::move(ran[row].path);
    entries[row].currentName = std::move(ran[row].currentName);
    if (outcomes[row].outcome == RenameExecution::Outcome::Renamed) {
      targets_->RenewIcon(static_cast<int>(row));
    } else if (outcomes[row].outcome == RenameExecution::Outcome::Vanished) {
      // The run found the item gone: the row says so without another look.
      entries[row].kind = FileSys::ItemKind::Gone;
      targets_->RenewIcon(static_cast<int>(row));
    }
  }
}

void MainWindow::ShowRefusals(const std::vector<RenameRun::Refusal>& refused) {
  if (QMessageBox* old = RefusalMessage()) old->close();
  // The count is of the items listed, nothing else: name-taken skips are
  // silent and are not in it.
  std::vector<NamedProblem> problems;
  for (const RenameRun::Refusal& refusal : refused) {
    problems.emplace_back(refusal.name, RefusalReason(refusal.error));
  }
  ShowProblems(kRefusalMessageName, FromUtf8(Localized::ItemsNotRenamed(refused.size())), problems);
}

void MainWindow::ShowUndoProblems(const std::vector<NamedProblem>& problems) {
  if (QMessageBox* old = UndoMessage()) old->close();
  const QString title =
      problems.size() == 1
          ? FromUtf8(Localized::Could_Not_Undo_One())
          : FromUtf8(Localized::Could_Not_Undo()).arg(static_cast<qulonglong>(problems.size()));
  ShowProblems(kUndoMessageName, title, problems);
}

void MainWindow::ShowProblems(const char* objectName, const QString& title,
                              const std::vector<NamedProblem>& problems) {
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Quillane"), title,
                              QMessageBox::Ok, this);
  box->setObjectName(QLatin1String(objectName));
  box->setAttribute(Qt::WA_DeleteOnClose);
  if (!problems.empty()) SetProblemLines(*box, problems);
  box->open();
}

QMessageBox* MainWindow::UndoMessage() const {
  for (QMessageBox* box : findChildren<QMessageBox*>(QLatin1String(kUndoMessageName))) {
    if (box->isVisible()) return box;
  }
  return nullptr;
}

bool MainWindow::OpenJournal(RenameRun& run) {
  const bool any = std::any_of(targets_->Entries().begin(), targets_->Entries().end(),
                               [](const TargetEntry& e) { return !e.proposedName.empty(); });
  // The journal lives in the user's own state folder, not on the items'
  // volumes, so opening it here does not wait on a share.
  std::string error;
  const RenameRun::JournalPolicy policy = !any || renameWithoutJournal_
                                              ? RenameRun::JournalPolicy::Skip
                                              : RenameRun::JournalPolicy::Required;
  if (run.Start(UndoJournal::DefaultFolder(), policy, error) != RenameRun::JournalState::Refused) {
    return true;
  }
  // Renaming what cannot be undone is the user's choice, asked once.
  QMessageBox ask(QMessageBox::Warning, QStringLiteral("Quillane"),
                  FromUtf8(Localized::Journal_Unwritable()).arg(FromUtf8(error)),
                  QMessageBox::Cancel, this);
  ask.setObjectName(QStringLiteral("JournalUnwritable"));
  QPushButton* rename = ask.addButton(FromUtf8(Localized::kRename()), QMessageBox::AcceptRole);
  ask.setDefaultButton(QMessageBox::Cancel);
  ask.exec();
  if (ask.clickedButton() != rename) return false;
  renameWithoutJournal_ = true;
  run.Start({}, RenameRun::JournalPolicy::Skip, error);
  return true;
}

QMessageBox* MainWindow::RefusalMessage() const {
  for (QMessageBox* box : findChildren<QMessageBox*>(QLatin1String(kRefusalMessageName))) {
    if (box->isVisible()) return box;
  }
  return nullptr;
}

bool MainWindow::CanUndoRun() const {
  return !runs_.empty() && !work_->Busy();
}

bool MainWindow::UndoLastRun() {
  if (!CanUndoRun()) return false;
  struct Undo {
    WorkContext context;
    std::string journal;
    std::vector<TargetEntry> entries;
    std::vector<NamedProblem> problems;
    bool loaded = false;
    bool stillRunning = false;
  };
  auto undo = std::make_shared<Undo>();
  undo->context = WorkContext{fs_, conflicts_, {}};
  undo->journal = runs_.back();
  runs_.pop_back();
  undo->entries.assign(targets_->Entries().begin(), targets_->Entries().end());
  // An undo is not stopped halfway: half a run undone is worse than either.
  const ModalWork::Result result = work_->Run(
      FromUtf8(Localized::Work_Undoing()),
      [undo](ModalWork::Control& control) {
        const UndoJournal::UndoReport report = RunUndo::Undo(undo->journal, *undo->context.fs);
        undo->loaded = !report.unreadable;
        if (undo->loaded) {
          undo->stillRunning = report.stillRunning;
          undo->problems = UndoProblems(report);
          RunUndo::Follow(report, undo->entries);
        }
        // The list shows the names as they are now, whatever undo found.
        ReadNames(*undo->context.fs, undo->entries, false, control);
        ReadFolderFacts(undo->context, undo->entries);
      },
      false);
  if (result == ModalWork::Result::Abandoned) return true;
  TakeUndoneNames(undo->entries);
  composition_ = std::move(undo->context.composition);
  targets_->NamesChanged();
  RenameSimulation();
  RedrawLists();
  if (!undo->loaded || undo->stillRunning) {
    // A run still renaming (another program's) can be undone once it ends.
    if (undo->stillRunning) runs_.push_back(undo->journal);
    const std::string text =
        undo->stillRunning ? Localized::Undo_StillRunning() : Localized::Undo_Unreadable();
    ShowProblems(kUndoMessageName, FromUtf8(text), {});
  } else if (!undo->problems.empty()) {
    ShowUndoProblems(undo->problems);
  }
  TakePendingIn();
  return true;
}

void MainWindow::TakeUndoneNames(std::vector<TargetEntry>& undone) {
  std::span<TargetEntry> entries = targets_->Entries();
  for (std::size_t row = 0; row < entries.size() && row < undone.size(); ++row) {
    if (entries[row].path == undone[row].path &&
        entries[row].currentName == undone[row].currentName &&
        entries[row].kind == undone[row].kind) {
      continue;
    }
    entries[row].kind = undone[row].kind;
    entries[row].path = std::move(undone[row].path);
    entries[row].currentName = std::move(undone[row].currentName);
    targets_->RenewIcon(static_cast<int>(row));
  }
}

bool MainWindow::RespondsTo(const QString& selector) const {
  return selector == u"undo:";
}

bool MainWindow::Validate(const QString& selector, int tag) const {
  (void)tag;
  return selector == u"undo:" && CanUndoRun();
}

bool MainWindow::Perform(const QString& selector, int tag) {
  (void)tag;
  return selector == u"undo:" && UndoLastRun();
}

std::unique_ptr<QMenu> MainWindow::BuildSettingMenu() {
  auto menu = std::make_unique<QMenu>(this);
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

void MainWindow::SettingButton1_Action(int x, int y) {
  (void)x;
  (void)y;
  std::unique_ptr<QMenu> menu = BuildSettingMenu();
  // One point up and left of the button's lower-left corner.
  const QPoint at = SettingButton1->mapToGlobal(QPoint(-1, SettingButton1->height() - 1));
  QAction* chosen = menu->exec(at);
  if (!chosen) return;
  SettingMenuCommand(chosen->data().toInt());
}

void MainWindow::SettingMenuCommand(int tag) {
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

void MainWindow::ListBox1_CellAction(int row) {
  RenameSimulation();
  ListBox1->SelectRow(row);
  RedrawLists();
}

void MainWindow::ListBox1_SelectionChanged() {
  if (!Preferences::pIsShowDescription) {
    Label1->setText(QString());
    return;
  }
  Label1->setText(RuleDescriptions::ForRow(ListBox1->SelectedRow()));
}

void MainWindow::ListBoxName_CellAction(int row) {
  (void)row;
  RenameSimulation();
  RedrawLists();
}

void MainWindow::ListBoxName_DoublePressed() {
  const int row = ListBoxName->SelectedRow();
  if (row < 0) return;
  if (!Showable(targets_->Entry(row))) return;
  const std::string path = targets_->Entry(row).path;
  QMenu menu(this);
  QAction* show = menu.addAction(FromUtf8(LocalizedMenu::kShowInFinder()));
  show->setData(0);
  if (menu.exec(QCursor::pos()) == show) ShowInFinder(path);
}

void MainWindow::StoreSettingsOnce() {
  if (settingsStored_) return;
  settingsStored_ = true;
  const QRect bounds = geometry();
  Preferences::pWindowLTWH = WindowPlacement::BoundsToStore(
      WindowPlacement::Rect{bounds.x(), bounds.y(), bounds.width(), bounds.height()},
      Platform::WindowPositionIsKnown(), Preferences::pWindowLTWH);
  Preferences::pChecks = ListBox1->Rules()->SavedChecks();
}

bool MainWindow::HasMenuHandler(const QString& itemName) const {
  return itemName == QLatin1String("FileShowInFinder") || itemName == QLatin1String("FileReload") ||
         itemName == QLatin1String("WindowAdjustPosition");
}

bool MainWindow::MenuItemEnabled(const QString& itemName) const {
  if (itemName == QLatin1String("FileReload")) return targets_->rowCount() > 0;
  if (itemName == QLatin1String("FileShowInFinder")) {
    const int row = ListBoxName->SelectedRow();
    return row >= 0 && Showable(targets_->Entry(row));
  }
  return itemName == QLatin1String("WindowAdjustPosition");
}

bool MainWindow::HandleMenuItem(const QString& itemName) {
  if (itemName == QLatin1String("FileShowInFinder")) {
    ShowInFinder_SelecredRow();
    return true;
  }
  if (itemName == QLatin1String("FileReload")) {
    Reload();
    return true;
  }
  if (itemName == QLatin1String("WindowAdjustPosition")) {
    WindowPlacement::AdjustWindow(this);
    return true;
  }
  return false;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  StoreSettingsOnce();
  event->accept();
  emit closed();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // Restored from the dock / task bar.
    if ((change->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized)) {
      WindowPlacement::AdjustWindow(this);
    }
  }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // The Rename button is the window's default button: Return presses it.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier) {
    if (PushButtonRun->isEnabled()) PushButtonRun->click();
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

Qt::DropAction MainWindow::DropActionFor(Qt::DropActions possible) {
  // The items stay where they are: a source told "moved" might delete them.
  if (possible & Qt::CopyAction) return Qt::CopyAction;
  if (possible & Qt::LinkAction) return Qt::LinkAction;
  return Qt::IgnoreAction;
}

namespace {

// Accepts a drag of file URLs as a copy (or link), whatever the source proposes.
bool AcceptAsCopy(QDropEvent* event) {
  const Qt::DropAction action = MainWindow::DropActionFor(event->possibleActions());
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

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  AcceptAsCopy(event);
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  AcceptAsCopy(event);
}

void MainWindow::dropEvent(QDropEvent* event) {
  if (!AcceptAsCopy(event)) return;
  DropObject(event->mimeData()->urls());
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (firstShowChecked_) return;
  firstShowChecked_ = true;
  // The frame (title bar) is known only now, and with a window manager only
  // once it has framed the window: check the placement again at both points.
  WindowPlacement::AdjustWindow(this);
  if (QWindow* handle = windowHandle()) handle->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
    windowHandle()->removeEventFilter(this);
    WindowPlacement::AdjustWindow(this);
  }
  return QMainWindow::eventFilter(watched, event);
}
