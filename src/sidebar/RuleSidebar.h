// The rule sidebar: twenty rows in catalogue order, a marker column and a
// check box with the rule's label. The marker "●" shows exactly while the
// rule is on; it is red when the rule changed a name in the latest
// simulation and dimmed otherwise; to assistive technology it says "changed
// names" or "no change".
#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <cstdint>
#include <vector>

#include "engine/RenameSimulation.h"
#include "engine/RuleCatalogue.h"

class RuleSidebarModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kRows = static_cast<int>(RuleCatalogue::kRuleCount);
  static const QString kMarker;  // "●"

  explicit RuleSidebarModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  const RuleCatalogue::Checks& Checks() const { return checks_; }
  bool Checked(int row) const { return checks_[static_cast<size_t>(row)]; }
  bool Hit(int row) const { return hits_[static_cast<size_t>(row)]; }
  // Whether the marker of `row` stands for a change in the list on screen:
  // the rule is on, changed a name, and the list is not empty.
  bool ShowsHit(int row) const;
  // The target list whose emptiness makes every marker mean "no change".
  void SetTargetList(QAbstractItemModel* targets);

  // Sets the check boxes (and with them the markers) without a toggle signal.
  void SetChecks(const RuleCatalogue::Checks& checks);
  void SetHits(const RenameSimulation::Hits& hits);

  // Start-up restore from the saved list: every row on, then the rows whose
  // saved value is 0 off when the list has one entry per row; otherwise the
  // default rule set.
  void Restore(const std::vector<std::int64_t>& saved);

  // The check states as saved: 1 for on, 0 for off, in row order.
  std::vector<std::int64_t> SavedChecks() const;

 signals:
  // The user switched a rule's check box.
  void ruleToggled(int row);

 private:
  RuleCatalogue::Checks checks_{};
  RenameSimulation::Hits hits_{};
  QPointer<QAbstractItemModel> targets_;
};

class RuleSidebar : public QTableView {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 19;
  static constexpr int kMarkerColumnWidth = 30;
  static constexpr int kMarkerOffset = 13;

  explicit RuleSidebar(QWidget* parent = nullptr);

  RuleSidebarModel* Rules() const;
  // The target list whose row count dims the markers when it is empty.
  void SetTargetList(QAbstractItemModel* targets);
  // The widget that takes the focus whenever the sidebar would get it other
  // than from the keyboard (a click, or focus set by the program).
  void SetFocusTarget(QWidget* widget);

  bool TargetListEmpty() const;
  // The selected row, or -1.
  int SelectedRow() const;
  void SelectNone();
  void SelectRow(int row);
  // Switches the rule of `row` as a click on its check box does.
  void ToggleRow(int row);

  // Marker colours: hit red, or dimmed (also for an empty target list).
  static QColor HitColor();
  static QColor DimmedColor(bool dark);
  static QColor LabelColor(bool dark);
  // The colour the marker of `row` is drawn in right now.
  QColor MarkerColor(int row) const;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointer<QAbstractItemModel> targets_;
  QPointer<QWidget> focusTarget_;
};

class RuleSidebarDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit RuleSidebarDelegate(RuleSidebar* sidebar);
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  RuleSidebar* sidebar_;
};
