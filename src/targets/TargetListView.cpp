/*
 * Runs the target list as a single-selection, row-selecting table over a TargetListModel, with its
 * own striped painting, header and delegate. PaintCellBackground, with RowColor and LineColor, is
 * used both by the delegate for real rows and by paintEvent for the empty area below them, so the
 * stripes line up. A right-click or the menu key leads contextMenuEvent to DecodeMenu. An action
 * picked there writes the choice into the model through SetDecodeChoice and then emits
 * decodeChosen. Drags are accepted only from the view itself, and dropEvent moves the selected row
 * through the model's moveRow.
 */
#include "targets/TargetListView.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "engine/LegacyEncoding.h"
#include "engine/Utf8.h"
#include "l10n/Localized.h"
#include "platform/FocusRing.h"
#include "platform/ItemViewExtras.h"
#include "platform/Platform.h"
#include "targets/FileManagerOrder.h"
#include "targets/TargetListModel.h"

TargetListView::TargetListView(QWidget* parent) : QTableView(parent) {
  // The header is replaced first so that the header settings below apply to the
  // TargetListViewHeader.
  setHorizontalHeader(new TargetListViewHeader(this));
  horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);  // equal widths, fixed
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->hide();
  // With minimum and default both set to kRowHeight and Fixed resizing, every row is exactly
  // kRowHeight tall. paintEvent relies on this when it continues the stripes in kRowHeight steps.
  verticalHeader()->setMinimumSectionSize(kRowHeight);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  setItemDelegate(new TargetListViewDelegate(this));
  setShowGrid(false);
  setWordWrap(false);
  setFrameShape(QFrame::NoFrame);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The same value as TargetListModel::kIconSize.
  setIconSize(QSize(16, 16));
  // One stop in the focus order: Tab leaves the list instead of walking cells.
  setTabKeyNavigation(false);
  // Middle elision keeps both the start and the end of a long name visible; the delegate's tooltip
  // shows the whole text.
  setTextElideMode(Qt::ElideMiddle);
  // Rows move within the list only.
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::InternalMove);
  setDefaultDropAction(Qt::MoveAction);
  setDropIndicatorShown(true);
  setDragDropOverwriteMode(false);
  // Header clicks sort through TargetListModel::sort; the indicator starts on column 0, ascending.
  setSortingEnabled(true);
  horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
  // No frame and no focus rectangle on cells: the list draws its focus as a
  // ring around itself.
  FocusRing::Install(this);
}

int TargetListView::FileManagerCompare(const QString& a, const QString& b) {
  // Both texts are converted to UTF-8 std::string before comparing.
  return FileManagerOrder::Compare(a.toStdString(), b.toStdString());
}

QColor TargetListView::RowColor(int row, bool dark) {
  // Stripes alternate by row parity: in light mode row 0 is white and row 1 is 0xF1F2F2.
  // paintEvent keeps counting rows past the last one so the alternation continues.
  const bool odd = (row % 2) != 0;
  if (dark) return odd ? QColor(0x17, 0x17, 0x17) : QColor(0x1F, 0x1F, 0x1F);
  return odd ? QColor(0xF1, 0xF2, 0xF2) : QColor(0xFF, 0xFF, 0xFF);
}

QColor TargetListView::LineColor(bool dark) {
  return dark ? QColor(0x33, 0x33, 0x33) : QColor(0xD5, 0xD5, 0xD5);
}

TargetListModel* TargetListView::Targets() const {
  // Null when no model is set or the model is not a TargetListModel; callers check for this.
  return qobject_cast<TargetListModel*>(model());
}

int TargetListView::SelectedRow() const {
  if (!selectionModel()) return -1;
  const QModelIndexList rows = selectionModel()->selectedRows();
  // Single selection, so the first selected row is the only one.
  return rows.isEmpty() ? -1 : rows.front().row();
}

void TargetListView::mousePressEvent(QMouseEvent* event) {
  // Emitted before the base handler, so listeners run before the click changes the selection.
  emit mousePressed();
  QTableView::mousePressEvent(event);
}

void TargetListView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  emit doublePressed();
}

QMenu* TargetListView::DecodeMenu(int row, QWidget* parent) {
  using LegacyEncoding::Choice;
  using LegacyEncoding::Encoding;
  using LegacyEncoding::Repair;
  TargetListModel* targets = Targets();
  // An out-of-range row, including -1 from a click below the rows, gets no menu.
  if (targets == nullptr || row < 0 || row >= targets->rowCount()) return nullptr;
  const TargetEntry& entry = targets->Entry(row);
  struct Item {
    QString text;
    Choice choice;
    Repair repair;
    bool current;
  };
  std::vector<Item> items;
  // Legacy bytes: a name that is not UTF-8, or one that only happens to form
  // UTF-8 and was decoded (or would be, had the user not chosen otherwise).
  std::string misread;
  // The name counts as legacy in any of these cases: it is not valid UTF-8; it was decoded; the
  // user picked a specific encoding; or the user picked "Leave as is" on a UTF-8 name that
  // DecodeMisreadUtf8 would read as an encoding. misread is only an output buffer here.
  const bool legacy =
      !Utf8::IsValid(entry.currentName) || entry.note == NameNote::Decoded ||
      (entry.decodeAs != Choice::Auto && entry.decodeAs != Choice::None) ||
      (entry.decodeAs == Choice::None &&
       LegacyEncoding::DecodeMisreadUtf8(entry.currentName, misread) != Encoding::None);
  if (legacy) {
    // A legacy name that is neither ambiguous nor decoded, with no choice from the user, gets no
    // menu.
    if (entry.note != NameNote::Ambiguous && entry.note != NameNote::Decoded &&
        entry.decodeAs == Choice::Auto) {
      return nullptr;
    }
    // An ambiguous name offers the readings that came close; otherwise every
    // encoding that reads the bytes at all.
    const LegacyEncoding::Candidates offered = entry.note == NameNote::Ambiguous
                                                   ? entry.candidates
                                                   : LegacyEncoding::Decodable(entry.currentName);
    for (const Encoding e : {Encoding::CP932, Encoding::EucJp, Encoding::CP1252, Encoding::CP1251,
                             Encoding::Koi8R, Encoding::CP866}) {
      // offered is a bit set indexed by the Encoding value. Encodings are listed in the fixed
      // order of the loop, not in bit order.
      if ((offered & (1u << static_cast<int>(e))) == 0) continue;
      items.push_back({QString::fromLatin1(LegacyEncoding::Name(e)), LegacyEncoding::ChoiceFor(e),
                       Repair::None, entry.note == NameNote::Decoded && entry.decodedFrom == e});
    }
  } else {
    // A valid UTF-8 name is offered repairs only if it was repaired, the user chose a repair, or
    // decodeAs is not Auto.
    if (entry.note != NameNote::Repaired && entry.repairAs == Repair::None &&
        entry.decodeAs == Choice::Auto) {
      return nullptr;
    }
    std::string repaired;
    for (const Repair flow :
         {Repair::CP932AsCP437, Repair::Utf8AsCP932, Repair::Utf8AsCP1252, Repair::CP866AsCP437}) {
      // Only flows that RepairWith accepts for this name are listed; repaired is scratch output.
      if (!LegacyEncoding::RepairWith(entry.currentName, flow, repaired)) continue;
      const LegacyEncoding::RepairEncodings e = LegacyEncoding::EncodingsOf(flow);
      // The localized pattern receives the source and shown encoding names as its two arguments. A
      // repair item keeps decodeAs at Auto and carries the flow.
      items.push_back({QString::fromStdString(Localized::kShownAs())
                           .arg(QString::fromLatin1(e.from), QString::fromLatin1(e.shown)),
                       Choice::Auto, flow,
                       entry.note == NameNote::Repaired && entry.repairedFrom == flow});
    }
  }
  // Appended last in both branches, so every menu offers "Leave as is". It is checked when the
  // row's choice is already None.
  items.push_back({QString::fromStdString(Localized::kLeaveAsIs()), Choice::None, Repair::None,
                   entry.decodeAs == Choice::None});

  // The action group belongs to the submenu and the submenu to the menu, so deleting the menu
  // frees them all.
  auto* menu = new QMenu(parent);
  QMenu* submenu = menu->addMenu(QString::fromStdString(Localized::kDecodeAs()));
  auto* group = new QActionGroup(submenu);
  // The menu may outlive a change of the list: the choice goes to the row
  // that still holds this item, or nowhere.
  const std::string path = entry.path;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Adds a separator just before the last item, "Leave as is", even when it is the only item.
    if (i + 1 == items.size()) submenu->addSeparator();
    const Item& item = items[i];
    QAction* action = submenu->addAction(item.text);
    action->setCheckable(true);
    action->setChecked(item.current);
    group->addAction(action);
    // The item is captured by copy, because items is gone by the time an action fires.
    connect(action, &QAction::triggered, this, [this, row, path, item] {
      TargetListModel* list = Targets();
      // Rows may have been removed or reordered while the menu was open. The row must still exist
      // and still hold the same path, otherwise the choice is dropped.
      if (list == nullptr || row >= list->rowCount() || list->Entry(row).path != path) return;
      list->SetDecodeChoice(row, item.choice, item.repair);
      // The model is updated before the signal, so handlers find the new choice in the entry.
      emit decodeChosen(row);
    });
  }
  return menu;
}

void TargetListView::contextMenuEvent(QContextMenuEvent* event) {
  const int row =
      event->reason() == QContextMenuEvent::Mouse ? rowAt(event->pos().y()) : currentIndex().row();
  QMenu* menu = DecodeMenu(row, this);
  if (menu == nullptr) {
    // Ignored so the event can go on to the parent widget.
    event->ignore();
    return;
  }
  // popup() does not block, so the menu frees itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QPoint at = event->globalPos();
  if (event->reason() != QContextMenuEvent::Mouse) {
    // Opened from the keyboard, the menu appears under the bottom-left corner of the row's
    // column-1 cell.
    at = viewport()->mapToGlobal(visualRect(model()->index(row, 1)).bottomLeft());
  }
  menu->popup(at);
}

void TargetListView::paintEvent(QPaintEvent* event) {
  // Stripes go on below the last row, as far as the list reaches.
  {
    // The painter is scoped so that it ends before the base paintEvent opens its own painter on
    // the same viewport.
    QPainter painter(viewport());
    const bool dark = Platform::IsDarkAppearance();
    const int rows = model() ? model()->rowCount() : 0;
    // Starts at the bottom edge of the last row in viewport coordinates, or at 0 with no rows.
    // With 3 rows, the first extra stripe is row 3 and takes the odd colour.
    int y = rows > 0 ? rowViewportPosition(rows - 1) + rowHeight(rows - 1) : 0;
    int row = rows;
    const int columns = model() ? model()->columnCount() : 0;
    while (y < viewport()->height()) {
      for (int c = 0; c < columns; ++c) {
        const QRect cell(columnViewportPosition(c), y, columnWidth(c), kRowHeight);
        TargetListViewDelegate::PaintCellBackground(&painter, cell, row, c == columns - 1, dark);
      }
      if (columns == 0) {
        // With no columns, a full-width strip is painted and treated as the last column, so it
        // gets no vertical line.
        TargetListViewDelegate::PaintCellBackground(
            &painter, QRect(0, y, viewport()->width(), kRowHeight), row, true, dark);
      }
      y += kRowHeight;
      ++row;
    }
  }
  // Drawn after the stripes, so real rows paint over the background.
  QTableView::paintEvent(event);
}

void TargetListView::dragEnterEvent(QDragEnterEvent* event) {
  // External drags are refused here so they reach the window.
  if (event->source() != this) {
    event->ignore();  // files from outside: the window takes them
    return;
  }
  QTableView::dragEnterEvent(event);
}

void TargetListView::dragMoveEvent(QDragMoveEvent* event) {
  if (event->source() != this) {
    event->ignore();
    return;
  }
  QTableView::dragMoveEvent(event);
}

void TargetListView::dropEvent(QDropEvent* event) {
  if (event->source() != this) {
    event->ignore();
    return;
  }
  // The selected row is taken as the row being dragged.
  const int from = SelectedRow();
  const int rows = model() ? model()->rowCount() : 0;
  int to = rows;
  const QPoint pos = event->position().toPoint();
  const QModelIndex at = indexAt(pos);
  if (at.isValid()) {
    const QRect r = visualRect(at);
    // The upper half of a row inserts before it and the lower half after it, so the lower half of
    // row 2 gives 3. A drop below every row keeps to at rows, the end.
    to = pos.y() < r.center().y() ? at.row() : at.row() + 1;
  }
  if (from >= 0 && model()) {
    model()->moveRow(QModelIndex(), from, QModelIndex(), to);
  }
  // Not a move for the drag itself, so the view removes nothing afterwards.
  event->setDropAction(Qt::CopyAction);
  event->accept();
  // The base dropEvent is skipped, so the view stops auto-scroll, leaves its drag state and
  // repaints to clear the drop indicator itself.
  stopAutoScroll();
  setState(NoState);
  viewport()->update();
}

TargetListViewHeader::TargetListViewHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsMovable(false);
  setSortIndicatorShown(true);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QSize TargetListViewHeader::sizeHint() const {
  QSize size = QHeaderView::sizeHint();
  // The style's height plus 5 px.
  size.setHeight(size.height() + 5);
  return size;
}

void TargetListViewHeader::paintSection(QPainter* painter, const QRect& rect,
                                        int logicalIndex) const {
  if (!rect.isValid()) return;
  const bool dark = Platform::IsDarkAppearance();
  // Two colour sets with different separator insets, chosen by the platform's list style.
  const bool modern = Platform::UsesFlatListStyle();
  const bool last = logicalIndex == count() - 1;
  // Saved and restored so the colours and fills do not leak into later sections.
  painter->save();
  QColor fill, bottom, separator;
  int inset;
  if (modern) {
    fill = dark ? QColor(0x17, 0x17, 0x17) : QColor(0xFF, 0xFF, 0xFF);
    bottom = dark ? QColor(0x38, 0x38, 0x38) : QColor(0xDF, 0xDF, 0xDF);
    // The light flat-style separator is translucent (alpha 102 of 255).
    separator = dark ? QColor(0x30, 0x30, 0x30) : QColor(0xC0, 0xC0, 0xC0, 102);
    inset = 5;
  } else {
    fill = dark ? QColor(0x22, 0x22, 0x22) : QColor(0xFF, 0xFF, 0xFF);
    bottom = dark ? QColor(0x46, 0x46, 0x46) : QColor(0xE6, 0xE6, 0xE6);
    separator = dark ? QColor(0x36, 0x36, 0x36) : QColor(0xD5, 0xD5, 0xD5);
    inset = 4;
  }
  painter->fillRect(rect, fill);
  const int x0 = rect.left(), y0 = rect.top(), w = rect.width(), h = rect.height();
  painter->fillRect(QRect(x0, y0 + h - 1, w, 1), bottom);
  if (!last) {
    // From y = inset down to y = height - inset, both ends included.
    painter->fillRect(QRect(x0 + w - 1, y0 + inset, 1, h - 2 * inset + 1), separator);
  }

  // The texts (and the sort mark) over it, as the style draws them.
  QStyleOptionHeader opt;
  initStyleOption(&opt);
  opt.rect = rect;
  opt.section = logicalIndex;
  opt.text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
  opt.textAlignment = defaultAlignment();
  opt.sortIndicator = QStyleOptionHeader::None;
  if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex) {
    // Ascending order is drawn as SortDown and descending as SortUp.
    opt.sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                   : QStyleOptionHeader::SortUp;
  }
  // The label keeps 4 px from the left and 1 px off the right and bottom, clear of the separator
  // and the bottom line.
  opt.rect = rect.adjusted(4, 0, -1, -1);
  style()->drawControl(QStyle::CE_HeaderLabel, &opt, painter, this);
  if (opt.sortIndicator != QStyleOptionHeader::None) {
    QStyleOptionHeader arrow = opt;
    const int size = 8;
    // An 8×8 arrow, 8 px in from the right edge and vertically centred, drawn apart from the
    // label.
    arrow.rect = QRect(rect.right() - size - 8, rect.center().y() - size / 2, size, size);
    style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, this);
  }
  painter->restore();
}

void TargetListViewDelegate::PaintCellBackground(QPainter* painter, const QRect& cell, int row,
                                                 bool lastColumn, bool dark) {
  const int w = cell.width(), h = cell.height();
  // The bottom pixel row is left for the line below.
  painter->fillRect(QRect(cell.left(), cell.top(), w, h - 1), TargetListView::RowColor(row, dark));
  const QColor line = TargetListView::LineColor(dark);
  painter->fillRect(QRect(cell.left(), cell.top() + h - 1, w, 1), line);
  if (!lastColumn) painter->fillRect(QRect(cell.left() + w - 1, cell.top(), 1, h - 1), line);
}

void TargetListViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  const bool selected = option.state & QStyle::State_Selected;
  // Selected rows get no stripe, so the style's selection highlight shows.
  if (!selected) {
    const int columns = index.model() ? index.model()->columnCount() : 1;
    PaintCellBackground(painter, option.rect, index.row(), index.column() == columns - 1,
                        Platform::IsDarkAppearance());
  }
  QStyleOptionViewItem opt = option;
  opt.state &= ~QStyle::State_HasFocus;  // no focus ring
  QStyledItemDelegate::paint(painter, opt, index);
  QStyleOptionViewItem box = opt;
  // Re-initialised from the index so the check state is known for the unchecked-box border, which
  // is drawn over the base painting.
  initStyleOption(&box, index);
  ItemViewExtras::PaintUncheckedBorder(painter, box, option.widget);
}

bool TargetListViewDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                       const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
  if (!event || event->type() != QEvent::ToolTip || !index.isValid()) {
    // Anything other than a tooltip on a valid cell goes to the base handler.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }
  QStyleOptionViewItem opt = option;
  // Filled from the index so ShowToolTip sees the cell's text and icon.
  initStyleOption(&opt, index);
  return ItemViewExtras::ShowToolTip(event, view, opt, index);
}
