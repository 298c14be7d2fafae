// What the two lists (targets and rules) add to Qt's item drawing so they
// stay readable: the full text of a cut cell as a tooltip, and a border
// around unticked check boxes that the dark appearance would hide.
#pragma once

#include <QColor>
#include <QString>
#include <QStyleOptionViewItem>

class QAbstractItemView;
class QFontMetrics;
class QScreen;
class QHelpEvent;
class QModelIndex;
class QPainter;
class QWidget;

namespace ItemViewExtras {

// The cell's whole text when the view cuts it with "…" at its width (the
// option as the delegate sets it up for drawing); empty when it fits.
QString ElidedText(const QStyleOptionViewItem& option, const QWidget* widget);

// `text` broken into lines no wider than `maxWidth` pixels in `metrics`:
// after a space where the line has one, otherwise between two characters
// (a long name has no spaces). Line breaks already in the text stay; removing
// the added ones (and the spaces they replaced) gives the text back.
QString WrapToolTip(const QString& text, const QFontMetrics& metrics, int maxWidth);

// The widest a tooltip line may be on `screen` (null: no screen known).
int ToolTipWidth(const QScreen* screen);

// Shows the tooltip of a cell: its whole text when cut, followed by the
// model's own tooltip if it has one, wrapped to ToolTipWidth; hides any
// tooltip otherwise.
bool ShowToolTip(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index);

// The border drawn around an unticked check box in the dark appearance.
QColor UncheckedBorderColor();
// Draws that border for a cell with an unticked check box, in the dark
// appearance only.
void PaintUncheckedBorder(QPainter* painter, const QStyleOptionViewItem& option,
                          const QWidget* widget);

}  // namespace ItemViewExtras
