// The target list view: striped rows, the header drawn for the system's
// version, sorting by either header in Finder order, rows reordered by
// dragging. Files dropped from outside are left to the window (any part of
// the window takes them in).
#pragma once

#include <QHeaderView>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QTableView>

class TargetListModel;

class TargetListView : public QTableView {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 23;

  explicit TargetListView(QWidget* parent = nullptr);

  // Finder order of two texts: -1 (a first), 0 (same text) or +1.
  static int FileManagerCompare(const QString& a, const QString& b);

  // Row fill and line colours for cell backgrounds, by appearance.
  static QColor RowColor(int row, bool dark);
  static QColor LineColor(bool dark);

  TargetListModel* Targets() const;

  // The selected row, or -1.
  int SelectedRow() const;

  // The context menu of `row`: "Decode as" with the encodings its name may be
  // read in (or, for a mojibake name, the ways it may be repaired) and
  // "Leave as is", for a name that is ambiguous, was decoded or repaired, or
  // has the user's choice; nullptr for any other row. The caller owns it.
  QMenu* DecodeMenu(int row, QWidget* parent = nullptr);

 signals:
  // ListBoxName_MouseDown, before the list's own click handling.
  void mousePressed();
  // ListBoxName_DoublePressed.
  void doublePressed();
  // The user chose how the row's name is decoded; the entry holds the choice.
  void decodeChosen(int row);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

// Header cells painted by the list (fill, bottom line, column separator).
class TargetListViewHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit TargetListViewHeader(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

// Cell backgrounds: stripes and lines unless the row is selected.
class TargetListViewDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  // A name cut with "…" shows whole in its tooltip.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
  // Draws one cell's background (fill, bottom line, right line unless last).
  static void PaintCellBackground(QPainter* painter, const QRect& cell, int row, bool lastColumn,
                                  bool dark);
};
