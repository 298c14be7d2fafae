/*
 * Backs the rule sidebar with a two-column table model and draws it with a table view and a
 * delegate. The model keeps one check flag and one hit flag per catalogue row. Column 0 derives
 * the marker text, its colour decision and its accessible text from both flags, and column 1 shows
 * the rule's label with the check box. A toggle made through setData emits ruleToggled, while
 * SetChecks, Restore and SetHits only announce dataChanged. The view passes focus that is not from
 * the keyboard to a focus target, toggles with Space, and shares the target list with the model so
 * markers read as unchanged while that list is empty.
 */
#include "sidebar/RuleSidebar.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "l10n/Localized.h"
#include "platform/ItemViewExtras.h"
#include "platform/Platform.h"

const QString RuleSidebarModel::kMarker = QStringLiteral("\u25CF");

// Every rule starts checked until Restore or SetChecks replaces the states.
RuleSidebarModel::RuleSidebarModel(QObject* parent) : QAbstractTableModel(parent) {
  checks_.fill(true);
}

// A flat table: only the invisible root has rows, so no item reports children.
int RuleSidebarModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kRows;
}

int RuleSidebarModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 2;
}

QVariant RuleSidebarModel::data(const QModelIndex& index, int role) const {
  // Rows past the catalogue give an empty variant instead of indexing the per-row flags.
  if (!index.isValid() || index.row() >= kRows) return {};
  const size_t row = static_cast<size_t>(index.row());
  if (index.column() == 0) {
    // The marker follows the check box, so the two can never disagree.
    if (role == Qt::DisplayRole) return checks_[row] ? kMarker : QString();
    // UserRole carries the raw hit flag, not filtered by the check state or the target list as
    // ShowsHit is.
    if (role == Qt::UserRole) return hits_[row];
    // A screen reader cannot tell red from dimmed: the marker says it.
    if (role == Qt::AccessibleTextRole) {
      // An unchecked rule has no marker, so there is nothing to announce.
      if (!checks_[row]) return QString();
      return QString::fromStdString(ShowsHit(index.row()) ? Localized::Marker_Changed()
                                                          : Localized::Marker_Unchanged());
    }
    return {};
  }
  if (index.column() == 1) {
    if (role == Qt::DisplayRole) {
      // The label is looked up from its key on every request.
      return QString::fromStdString(L10n::Text(RuleCatalogue::Rules()[row].labelKey));
    }
    if (role == Qt::CheckStateRole) return checks_[row] ? Qt::Checked : Qt::Unchecked;
  }
  return {};
}

Qt::ItemFlags RuleSidebarModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Only the label column gets a check box; the marker column only mirrors it.
  if (index.column() == 1) f |= Qt::ItemIsUserCheckable;
  return f;
}

bool RuleSidebarModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != 1 || role != Qt::CheckStateRole) return false;
  const size_t row = static_cast<size_t>(index.row());
  checks_[row] = value.toInt() == Qt::Checked;
  // The changed range starts at column 0 so the marker repaints together with the box.
  emit dataChanged(this->index(index.row(), 0), index);
  // Emitted after dataChanged, so a listener that reads the model already sees the new state.
  emit ruleToggled(index.row());
  return true;
}

bool RuleSidebarModel::ShowsHit(int row) const {
  // Hits from an earlier list mean nothing once the list is empty.
  const bool listEmpty = !targets_ || targets_->rowCount() == 0;
  // Example: a checked rule with a hit gives false while the target list has 0 rows, and true once
  // it has 3.
  return !listEmpty && checks_[static_cast<size_t>(row)] && hits_[static_cast<size_t>(row)];
}

// Held through a QPointer, so a destroyed list reads as null and counts as empty.
void RuleSidebarModel::SetTargetList(QAbstractItemModel* targets) {
  targets_ = targets;
}

void RuleSidebarModel::SetChecks(const RuleCatalogue::Checks& checks) {
  checks_ = checks;
  // Both columns change, the box and the marker that follows it; no ruleToggled is emitted.
  emit dataChanged(index(0, 0), index(kRows - 1, 1));
}

void RuleSidebarModel::SetHits(const RenameSimulation::Hits& hits) {
  hits_ = hits;
  // Hits affect only column 0: the marker's colour and its accessible text.
  emit dataChanged(index(0, 0), index(kRows - 1, 0));
}

void RuleSidebarModel::Restore(const std::vector<std::int64_t>& saved) {
  RuleCatalogue::Checks checks;
  checks.fill(true);
  // Only a list with exactly one entry per row is applied row by row, and any nonzero value keeps
  // its rule on. Example: entry 3 of a full-length list being 0 turns only row 3 off, while a list
  // one entry short falls back to the defaults.
  if (saved.size() == static_cast<size_t>(kRows)) {
    for (size_t i = 0; i < saved.size(); ++i) {
      if (saved[i] == 0) checks[i] = false;
    }
  } else {
    checks = RuleCatalogue::DefaultChecks();
  }
  SetChecks(checks);
}

std::vector<std::int64_t> RuleSidebarModel::SavedChecks() const {
  std::vector<std::int64_t> out;
  out.reserve(checks_.size());
  // Same row order and values as Restore reads, so feeding this list back restores the same
  // states.
  for (bool on : checks_) out.push_back(on ? 1 : 0);
  return out;
}

RuleSidebar::RuleSidebar(QWidget* parent) : QTableView(parent) {
  horizontalHeader()->hide();
  verticalHeader()->hide();
  // Minimum, default size and fixed resize mode together pin every row at kRowHeight.
  verticalHeader()->setMinimumSectionSize(kRowHeight);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // A minimum of 1 lets column 0 take its narrow width; the last column stretches over the rest.
  horizontalHeader()->setMinimumSectionSize(1);
  horizontalHeader()->setStretchLastSection(true);
  // Parented to the view, so the delegate lives as long as the sidebar.
  setItemDelegate(new RuleSidebarDelegate(this));
  setShowGrid(false);
  setWordWrap(false);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // All twenty rows fit in every window but one shorter than its minimum
  // (a desktop with a huge font); then the rows scroll rather than vanish.
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // Nothing opens an editor; the check box still toggles through the delegate's event handling.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Reached by Tab only: a click hands the focus to the target list.
  setFocusPolicy(Qt::TabFocus);
  // Tab leaves the sidebar instead of stepping between cells.
  setTabKeyNavigation(false);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  setTextElideMode(Qt::ElideRight);
  // No fill of its own: the window's surface shows through every cell.
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  // The view owns its model; Rules() recovers it by cast.
  setModel(new RuleSidebarModel(this));
  // Set after setModel, since column widths apply only once the model provides columns.
  setColumnWidth(0, kMarkerColumnWidth);
}

RuleSidebarModel* RuleSidebar::Rules() const {
  // Gives null if another model type is set, because the cast fails.
  return qobject_cast<RuleSidebarModel*>(model());
}

void RuleSidebar::SetTargetList(QAbstractItemModel* targets) {
  // Kept here for TargetListEmpty and handed to the model for ShowsHit, so both judge emptiness by
  // the same list.
  targets_ = targets;
  Rules()->SetTargetList(targets);
}

void RuleSidebar::SetFocusTarget(QWidget* widget) {
  focusTarget_ = widget;
}

bool RuleSidebar::TargetListEmpty() const {
  return !targets_ || targets_->rowCount() == 0;
}

int RuleSidebar::SelectedRow() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  // With single selection of whole rows, at most one row is selected; its first index gives the
  // row.
  return rows.isEmpty() ? -1 : rows.front().row();
}

void RuleSidebar::SelectNone() {
  selectionModel()->clearSelection();
  // Clearing the current index as well makes the next Tab-in select row 0, not the old row.
  selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void RuleSidebar::SelectRow(int row) {
  // Column 1 becomes current so keys act on the box; the Rows flag extends the selection to the
  // marker cell.
  selectionModel()->setCurrentIndex(
      model()->index(row, 1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QColor RuleSidebar::HitColor() {
  return QColor(0xFE, 0x23, 0x33);
}

QColor RuleSidebar::DimmedColor(bool dark) {
  // In the dark appearance the dimmed marker is translucent white instead of a fixed grey.
  return dark ? QColor(255, 255, 255, 67) : QColor(0xBB, 0xBB, 0xBB);
}

QColor RuleSidebar::LabelColor(bool dark) {
  return dark ? QColor(Qt::white) : QColor(Qt::black);
}

QColor RuleSidebar::MarkerColor(int row) const {
  const bool dark = Platform::IsDarkAppearance();
  // The same decision as the marker's accessible text.
  return Rules()->ShowsHit(row) ? HitColor() : DimmedColor(dark);
}

void RuleSidebar::ToggleRow(int row) {
  // The -1 that SelectedRow gives when nothing is selected ends here.
  if (row < 0 || row >= model()->rowCount()) return;
  const QModelIndex box = model()->index(row, 1);
  // Reads the state from the model so the toggle always inverts what is shown.
  const bool on = box.data(Qt::CheckStateRole).toInt() == Qt::Checked;
  // The same path as a click on the check box: the model reports the toggle.
  model()->setData(box, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

void RuleSidebar::focusInEvent(QFocusEvent* event) {
  // Keyboard users may Tab in (and come back to it with the window);
  // otherwise the sidebar passes the focus on to the target list.
  const Qt::FocusReason reason = event->reason();
  // Window activation and popups closing count as keyboard arrivals, so the focus comes back here;
  // a click or focus set by the program goes on to the target.
  const bool fromKeyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                            reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
  if (!fromKeyboard && focusTarget_) {
    focusTarget_->setFocus(Qt::OtherFocusReason);
    return;
  }
  // Reached only after the hand-off check, so passed-on focus never selects a row.
  QTableView::focusInEvent(event);
  // Arriving by Tab, a rule is selected so arrows and Space act on it.
  if (SelectedRow() < 0) SelectRow(currentIndex().isValid() ? currentIndex().row() : 0);
}

void RuleSidebar::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Select:
      // Space with any modifier falls through to the base view.
      if (event->modifiers() == Qt::NoModifier) {
        ToggleRow(SelectedRow());
        event->accept();
        return;
      }
      break;
    case Qt::Key_Left:
    case Qt::Key_Right:
      // One stop per rule: the row is what arrows move between.
      event->accept();
      return;
    default:
      break;
  }
  QTableView::keyPressEvent(event);
}

void RuleSidebar::mousePressEvent(QMouseEvent* event) {
  // Base handling runs first, so the click still selects the row or toggles the box before the
  // focus moves.
  QTableView::mousePressEvent(event);
  if (focusTarget_) focusTarget_->setFocus(Qt::MouseFocusReason);
}

void RuleSidebar::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  // Reapplied after every resize so the marker column keeps its width and the label column takes
  // the change.
  setColumnWidth(0, kMarkerColumnWidth);
}

RuleSidebarDelegate::RuleSidebarDelegate(RuleSidebar* sidebar)
    : QStyledItemDelegate(sidebar), sidebar_(sidebar) {}

void RuleSidebarDelegate::initStyleOption(QStyleOptionViewItem* option,
                                          const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const bool dark = Platform::IsDarkAppearance();
  QColor color = RuleSidebar::LabelColor(dark);
  // Unchecked rows draw no marker and keep the label colour; the row bound is checked first
  // because Checked indexes the flags directly.
  if (index.column() == 0 && index.row() < sidebar_->Rules()->rowCount() &&
      sidebar_->Rules()->Checked(index.row())) {
    color = sidebar_->MarkerColor(index.row());
  }
  // Text and HighlightedText get the same colour in both groups, so neither the selection nor
  // window focus changes a label or marker colour.
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    option->palette.setColor(group, QPalette::Text, color);
    option->palette.setColor(group, QPalette::HighlightedText, color);
  }
  // No cell draws a focus rectangle.
  option->state &= ~QStyle::State_HasFocus;
  if (index.column() == 0) {
    option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  }
}

void RuleSidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  // Cells stay transparent; only the selection is highlighted.
  if (index.column() != 0) {
    // The base paint draws the box and label; the extra border is drawn with the same styled
    // option on top.
    QStyledItemDelegate::paint(painter, option, index);
    QStyleOptionViewItem box = option;
    initStyleOption(&box, index);
    ItemViewExtras::PaintUncheckedBorder(painter, box, option.widget);
    return;
  }
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  // The highlight spans the whole marker cell; the marker sits 13 points in.
  QStyleOptionViewItem panel = option;
  initStyleOption(&panel, index);
  // The panel paints the selection background across the whole cell before the marker rect is
  // shifted.
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);
  QStyleOptionViewItem marker = panel;
  marker.rect.adjust(RuleSidebar::kMarkerOffset, 0, 0, 0);
  // Selection is dropped for the marker so the item draws no second highlight over the shifted
  // rect.
  marker.state &= ~QStyle::State_Selected;
  style->drawControl(QStyle::CE_ItemViewItem, &marker, painter, widget);
}

bool RuleSidebarDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
  // Only tooltips on real cells go to ShowToolTip; other help events keep the base behaviour.
  if (!event || event->type() != QEvent::ToolTip || !index.isValid()) {
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }
  QStyleOptionViewItem opt = option;
  // ShowToolTip gets the option as painted, with this delegate's colours and alignment.
  initStyleOption(&opt, index);
  return ItemViewExtras::ShowToolTip(event, view, opt, index);
}
