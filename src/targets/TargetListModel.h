// The target list: one TargetEntry per row, in display order. The entries are
// kept contiguous so the engine's simulation and execution run over them
// directly; the model adds what only the view needs (the row icons).
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <span>
#include <string>
#include <vector>

#include "engine/TargetEntry.h"

class TargetListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kIconSize = 16;

  explicit TargetListModel(QObject* parent = nullptr);

  // How a proposal that renaming would skip is drawn, and its tooltip.
  static QColor ConflictColor();
  static QString ConflictReason(Conflict conflict);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::DropActions supportedDropActions() const override;
  Qt::DropActions supportedDragActions() const override;
  bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                const QModelIndex& destinationParent, int destinationChild) override;
  // Sorts by the column's texts in Finder order (names, or proposals).
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // Removes every row.
  void Clear();
  // Replaces every row with `entries`.
  void Replace(std::vector<TargetEntry> entries);

  std::span<TargetEntry> Entries() { return entries_; }
  std::span<const TargetEntry> Entries() const { return entries_; }
  const TargetEntry& Entry(int row) const { return entries_[static_cast<size_t>(row)]; }

  // Sets every row's check box.
  void SetAllEnabled(bool enabled);
  // Sets one row's current name (the reload).
  void SetCurrentName(int row, std::string name);
  // Sets how one row's name is decoded or repaired from now on (the user's
  // "Decode as" choice); the caller simulates again.
  void SetDecodeChoice(int row, LegacyEncoding::Choice choice,
                       LegacyEncoding::Repair repair = LegacyEncoding::Repair::None);
  // The row's icon is made afresh the next time the row is shown.
  void RenewIcon(int row);
  // Tells the views that names / proposals of all rows may have changed.
  void NamesChanged();
  void ProposalsChanged();

 signals:
  // The user switched a row's check box.
  void targetToggled(int row);

 private:
  // The tooltip of a proposal: why it changes the name, or why it cannot.
  static QVariant NoteText(const TargetEntry& entry);

  struct RowIcon {
    QIcon icon;
    bool made = false;
  };
  std::vector<TargetEntry> entries_;
  mutable std::vector<RowIcon> icons_;  // made when a row is first shown
};
