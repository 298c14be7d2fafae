/*
 * Holds the rename targets as rows, with the current name, check box and file icon in column 0 and
 * the proposed name or a short note cell in column 1. A parallel vector of icon slots is filled
 * lazily when a row's icon is first requested, and every operation that reorders or replaces
 * entries (moveRows, sort, Replace) keeps it aligned with the entries. Conflicts colour the
 * proposal, add a warning icon and append a reason to the tooltip and the accessible description.
 * Only setData emits targetToggled; the other mutators emit at most dataChanged, and
 * SetDecodeChoice emits nothing.
 */
#include "targets/TargetListModel.h"

#include <QApplication>
#include <QBrush>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <algorithm>
#include <numeric>

#include "engine/Utf8.h"
#include "l10n/Localized.h"
#include "targets/FileManagerOrder.h"
#include "targets/Icon.h"

QColor TargetListModel::ConflictColor() {
  return QColor(0xFE, 0x23, 0x33);  // the sidebar's marker red
}

// Conflict::None and any value outside the switch give an empty string.
QString TargetListModel::ConflictReason(Conflict conflict) {
  switch (conflict) {
    case Conflict::Exists:
      return QString::fromStdString(Localized::Conflict_Exists());
    case Conflict::Duplicate:
      return QString::fromStdString(Localized::Conflict_Duplicate());
    case Conflict::TooLong:
      return QString::fromStdString(Localized::Conflict_TooLong());
    case Conflict::None:
      break;
  }
  return {};
}

TargetListModel::TargetListModel(QObject* parent) : QAbstractTableModel(parent) {}

int TargetListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int TargetListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 2;
}

QVariant TargetListModel::data(const QModelIndex& index, int role) const {
  // Rows past the end give no data, so an index left over after Replace reads as empty.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const size_t row = static_cast<size_t>(index.row());
  const TargetEntry& entry = entries_[row];
  if (index.column() == 0) {
    switch (role) {
      case Qt::DisplayRole: {
        // A name that is not UTF-8 shows its stray bytes as \xNN instead of
        // replacement marks.
        if (Utf8::IsValid(entry.currentName)) {
          return QString::fromUtf8(entry.currentName.data(),
                                   static_cast<qsizetype>(entry.currentName.size()));
        }
        return QString::fromStdString(Utf8::Readable(entry.currentName));
      }
      case Qt::CheckStateRole:
        return entry.enabled ? Qt::Checked : Qt::Unchecked;
      case Qt::DecorationRole: {
        // Only rows that are shown ask for their icon; the icon itself is
        // shared per file type.
        RowIcon& icon = icons_[row];
        if (!icon.made) {
          icon.icon = Icon::Get(entry.path, entry.kind, kIconSize);
          icon.made = true;
        }
        // A null icon is reported as no decoration at all.
        if (icon.icon.isNull()) return {};
        return icon.icon;
      }
      default:
        return {};
    }
  }
  if (index.column() == 1) {
    // The proposal of a name that only composes, or was decoded, can look
    // like the name itself; the row says why it changes, or why it cannot.
    // A proposal that renaming would skip stands out, and says why.
    const bool undecodable =
        entry.note == NameNote::Undecodable || entry.note == NameNote::Ambiguous;
    const bool conflict = entry.conflict != Conflict::None;
    switch (role) {
      case Qt::DisplayRole:
        // A short cell; the tooltip says why and what to try.
        if (entry.note == NameNote::Undecodable) {
          // Undecodable with no decoding chosen gets the left-as-is cell; with a choice it gets
          // the undecodable cell.
          if (entry.decodeAs == LegacyEncoding::Choice::None) {
            return QString::fromStdString(Localized::kLeftAsIsCell());
          }
          return QString::fromStdString(Localized::kUndecodable());
        }
        if (entry.note == NameNote::Ambiguous) {
          return QString::fromStdString(Localized::kAmbiguousCell());
        }
        // Other notes show the proposed bytes as UTF-8, without the escaped fallback used for
        // current names.
        return QString::fromUtf8(entry.proposedName.data(),
                                 static_cast<qsizetype>(entry.proposedName.size()));
      case Qt::ToolTipRole:
      case Qt::AccessibleDescriptionRole: {
        // A screen reader hears what the colour, the icon and the tooltip show.
        const QVariant note = NoteText(entry);
        // Without a conflict the note alone, possibly empty, is the text.
        if (!conflict) return note;
        const QString reason = ConflictReason(entry.conflict);
        // Example: a note and a conflict reason become two tooltip lines but one spoken text
        // joined by a space.
        const QString glue = role == Qt::ToolTipRole ? QStringLiteral("\n") : QStringLiteral(" ");
        return note.isValid() ? note.toString() + glue + reason : reason;
      }
      case Qt::DecorationRole: {
        if (!conflict) return {};
        // Made on first need and shared by every conflicting row.
        static const QIcon warning =
            QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        return warning;
      }
      case Qt::ForegroundRole:
        // Conflict red wins over the disabled grey of an undecodable or ambiguous proposal.
        if (conflict) return QBrush(ConflictColor());
        if (undecodable) return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
      case Qt::FontRole:
        if (undecodable) {
          QFont font;
          font.setItalic(true);
          return font;
        }
        return {};
      default:
        return {};
    }
  }
  return {};
}

QVariant TargetListModel::NoteText(const TargetEntry& entry) {
  switch (entry.note) {
    case NameNote::Composed:
      return QString::fromStdString(Localized::kComposedForm());
    case NameNote::Decoded:
      return QString::fromStdString(Localized::kDecodedFrom())
          .arg(QString::fromLatin1(LegacyEncoding::Name(entry.decodedFrom)));
    case NameNote::Undecodable:
      if (entry.decodeAs == LegacyEncoding::Choice::None) {
        return QString::fromStdString(Localized::kLeftAsIsNote());
      }
      return QString::fromStdString(Localized::kUndecodableNote());
    case NameNote::Ambiguous:
      return QString::fromStdString(Localized::kAmbiguous())
          .arg(QString::fromStdString(LegacyEncoding::CandidateList(entry.candidates)));
    case NameNote::Repaired: {
      // A repaired name names two encodings, filling the two placeholders in order.
      const LegacyEncoding::RepairEncodings e = LegacyEncoding::EncodingsOf(entry.repairedFrom);
      return QString::fromStdString(Localized::kRepairedFrom())
          .arg(QString::fromLatin1(e.from), QString::fromLatin1(e.shown));
    }
    case NameNote::None:
      break;
  }
  return {};
}

QVariant TargetListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == 0) return QString::fromStdString(Localized::Current_Name());
  if (section == 1) return QString::fromStdString(Localized::Rename_To());
  return {};
}

Qt::ItemFlags TargetListModel::flags(const QModelIndex& index) const {
  // The root accepts drops, so rows can be dropped between or after existing rows.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

bool TargetListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
  TargetEntry& entry = entries_[static_cast<size_t>(index.row())];
  const bool enabled = value.toInt() == Qt::Checked;
  // Setting the state it already has succeeds but emits nothing, so no duplicate targetToggled.
  if (entry.enabled == enabled) return true;
  entry.enabled = enabled;
  emit dataChanged(index, index, {Qt::CheckStateRole});
  emit targetToggled(index.row());
  return true;
}

Qt::DropActions TargetListModel::supportedDropActions() const {
  return Qt::MoveAction;
}
Qt::DropActions TargetListModel::supportedDragActions() const {
  return Qt::MoveAction;
}

bool TargetListModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                               const QModelIndex& destinationParent, int destinationChild) {
  const int rows = rowCount();
  if (sourceParent.isValid() || destinationParent.isValid() || count < 1 || sourceRow < 0 ||
      sourceRow + count > rows || destinationChild < 0 || destinationChild > rows) {
    return false;
  }
  // Moving a block onto itself or right behind itself changes nothing.
  if (destinationChild >= sourceRow && destinationChild <= sourceRow + count) return false;
  if (!beginMoveRows(sourceParent, sourceRow, sourceRow + count - 1, destinationParent,
                     destinationChild)) {
    return false;
  }
  // destinationChild counts positions before the move. Example with A B C D E: moving C (source 2,
  // count 1) to 0 rotates the first three into C A B; moving A to 3 rotates them into B C A.
  auto rotate = [&](auto& v) {
    auto first = v.begin() + sourceRow;
    auto last = first + count;
    if (destinationChild < sourceRow) {
      std::rotate(v.begin() + destinationChild, first, last);
    } else {
      std::rotate(first, last, v.begin() + destinationChild);
    }
  };
  rotate(entries_);
  // icons_ is rotated the same way so every cached icon stays with its entry.
  rotate(icons_);
  endMoveRows();
  return true;
}

void TargetListModel::sort(int column, Qt::SortOrder order) {
  // Invalid columns and lists of zero or one row return before any layout signal.
  if (column < 0 || column > 1 || entries_.size() < 2) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);

  const size_t n = entries_.size();
  // Column 0 sorts by current name, column 1 by proposed name.
  auto text = [&](size_t i) -> const std::string& {
    return column == 0 ? entries_[i].currentName : entries_[i].proposedName;
  };
  // One collation key per row, made once; the comparisons are then bytewise.
  std::vector<std::string> keys(n);
  for (size_t i = 0; i < n; ++i) keys[i] = FileManagerOrder::SortKey(text(i));
  std::vector<size_t> perm(n);
  std::iota(perm.begin(), perm.end(), size_t{0});
  std::stable_sort(perm.begin(), perm.end(), [&](size_t a, size_t b) {
    int c = keys[a].compare(keys[b]);
    // Equal keys fall back to the texts' byte order; stable_sort keeps identical texts in their
    // existing order in either direction.
    if (c == 0) c = text(a).compare(text(b));
    return order == Qt::AscendingOrder ? c < 0 : c > 0;
  });

  std::vector<TargetEntry> sortedEntries(n);
  std::vector<RowIcon> sortedIcons(n);
  // Maps each old row to its new one, for moving the persistent indexes.
  std::vector<int> newRowOf(n);
  for (size_t to = 0; to < n; ++to) {
    sortedEntries[to] = std::move(entries_[perm[to]]);
    sortedIcons[to] = std::move(icons_[perm[to]]);
    // Example: perm = {2,0,1} puts old row 2 first, so newRowOf[2] = 0, newRowOf[0] = 1,
    // newRowOf[1] = 2.
    newRowOf[perm[to]] = static_cast<int>(to);
  }
  entries_ = std::move(sortedEntries);
  icons_ = std::move(sortedIcons);

  // Persistent indexes, such as a view's selection and current index, are remapped between the two
  // layout signals so they follow their rows.
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  for (const QModelIndex& index : from) {
    to.append(index.isValid()
                  ? this->index(newRowOf[static_cast<size_t>(index.row())], index.column())
                  : QModelIndex());
  }
  changePersistentIndexList(from, to);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TargetListModel::Clear() {
  Replace({});
}

void TargetListModel::Replace(std::vector<TargetEntry> entries) {
  beginResetModel();
  entries_ = std::move(entries);
  // A reset also discards every cached icon, leaving one empty slot per entry.
  icons_.assign(entries_.size(), RowIcon{});
  endResetModel();
}

void TargetListModel::SetAllEnabled(bool enabled) {
  for (TargetEntry& entry : entries_) entry.enabled = enabled;
  if (!entries_.empty()) {
    // Only column 0's check state changes; a bulk change emits no targetToggled.
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
  }
}

void TargetListModel::SetCurrentName(int row, std::string name) {
  // Only the shown name changes; the path and the cached icon stay, and RenewIcon is the separate
  // step that refreshes the icon.
  entries_[static_cast<size_t>(row)].currentName = std::move(name);
  const QModelIndex i = index(row, 0);
  emit dataChanged(i, i, {Qt::DisplayRole});
}

void TargetListModel::SetDecodeChoice(int row, LegacyEncoding::Choice choice,
                                      LegacyEncoding::Repair repair) {
  TargetEntry& entry = entries_[static_cast<size_t>(row)];
  entry.decodeAs = choice;
  // A repair is kept only with Auto; any other choice resets it to None.
  entry.repairAs = choice == LegacyEncoding::Choice::Auto ? repair : LegacyEncoding::Repair::None;
}

void TargetListModel::RenewIcon(int row) {
  // Clearing the slot makes the next DecorationRole request look the icon up again.
  icons_[static_cast<size_t>(row)] = RowIcon{};
  const QModelIndex i = index(row, 0);
  emit dataChanged(i, i, {Qt::DecorationRole});
}

void TargetListModel::NamesChanged() {
  // Column 0 only, all roles, for names changed in bulk.
  if (!entries_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

void TargetListModel::ProposalsChanged() {
  // Column 1 only; text, colour, tooltip, icon and font are all read again.
  if (!entries_.empty()) emit dataChanged(index(0, 1), index(rowCount() - 1, 1));
}
