#include "platform/ItemViewExtras.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

#include "platform/Platform.h"

namespace ItemViewExtras {

QString ElidedText(const QStyleOptionViewItem& option, const QWidget* widget) {
  if (option.text.isEmpty() || !(option.features & QStyleOptionViewItem::HasDisplay)) return {};
  const QStyle* style = widget ? widget->style() : QApplication::style();
  const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget);
  // The styles keep this margin on each side of an item's text.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  const int room = textRect.width() - 2 * margin;
  const QString oneLine = QString(option.text).replace(u'\n', u' ');
  if (option.fontMetrics.horizontalAdvance(oneLine) <= room) return {};
  return option.text;
}

bool ShowToolTip(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) {
  QString tip = ElidedText(option, view);
  const QString own = index.data(Qt::ToolTipRole).toString();
  if (!own.isEmpty()) tip = tip.isEmpty() ? own : tip + u'\n' + own;
  if (tip.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
    return false;
  }
  QToolTip::showText(event->globalPos(), tip, view->viewport(), view->visualRect(index));
  return true;
}

QColor UncheckedBorderColor() {
  return QColor(0x9A, 0x9A, 0x9A);
}

void PaintUncheckedBorder(QPainter* painter, const QStyleOptionViewItem& option,
                          const QWidget* widget) {
  if (!(option.features & QStyleOptionViewItem::HasCheckIndicator)) return;
  if (option.checkState != Qt::Unchecked || !Platform::IsDarkAppearance()) return;
  const QStyle* style = widget ? widget->style() : QApplication::style();
  QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, widget);
  // The indicator is drawn square and centred in its rectangle.
  const int side = std::min(box.width(), box.height());
  box = QRect(box.x() + (box.width() - side) / 2, box.y() + (box.height() - side) / 2, side, side);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setPen(UncheckedBorderColor());
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(box.adjusted(0, 0, -1, -1));
  painter->restore();
}

}  // namespace ItemViewExtras
