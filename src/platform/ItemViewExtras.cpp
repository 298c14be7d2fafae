#include "platform/ItemViewExtras.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextDocument>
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

namespace {

// Lines of one paragraph, broken after a space where one is on the line,
// otherwise between two characters as the user sees them (never inside a
// surrogate pair or before a combining mark).
void WrapParagraph(const QString& text, const QFontMetrics& metrics, int maxWidth,
                   QStringList& lines) {
  QStringList graphemes;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
    if (end > start) graphemes.append(text.mid(start, end - start));
    start = end;
  }
  QString line;
  qsizetype afterSpace = -1;  // where the line may break, or -1
  for (qsizetype i = 0; i < graphemes.size();) {
    const QString& g = graphemes[i];
    if (line.isEmpty() || metrics.horizontalAdvance(line + g) <= maxWidth) {
      line += g;
      if (g == QLatin1String(" ")) afterSpace = line.size();
      ++i;
      continue;
    }
    if (g == QLatin1String(" ")) {
      // The space itself ends the line.
      lines.append(line);
      line.clear();
      afterSpace = -1;
      ++i;
      continue;
    }
    if (afterSpace > 0 && afterSpace < line.size()) {
      lines.append(line.left(afterSpace - 1));
      line = line.mid(afterSpace);
    } else {
      lines.append(afterSpace > 0 ? line.left(afterSpace - 1) : line);
      line.clear();
    }
    afterSpace = -1;
  }
  if (!line.isEmpty() || lines.isEmpty()) lines.append(line);
}

}  // namespace

QString WrapToolTip(const QString& text, const QFontMetrics& metrics, int maxWidth) {
  QStringList lines;
  for (const QString& paragraph : text.split(u'\n')) {
    WrapParagraph(paragraph, metrics, std::max(1, maxWidth), lines);
  }
  return lines.join(u'\n');
}

int ToolTipWidth(const QScreen* screen) {
  // About sixty characters: a name stays readable, and the tooltip never
  // reaches past a small screen's edges.
  const QFontMetrics metrics(QToolTip::font());
  int width = 60 * metrics.averageCharWidth();
  if (screen) width = std::min(width, screen->availableGeometry().width() * 2 / 3);
  return std::max(width, 10 * metrics.averageCharWidth());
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
  const QScreen* screen = QGuiApplication::screenAt(event->globalPos());
  if (!screen) screen = view->screen();
  tip = WrapToolTip(tip, QFontMetrics(QToolTip::font()), ToolTipWidth(screen));
  // A name that looks like markup ("<b>x") is still shown as it is spelled.
  if (Qt::mightBeRichText(tip)) {
    tip = QStringLiteral("<p style=\"white-space:pre\">") +
          tip.toHtmlEscaped().replace(u'\n', QStringLiteral("<br/>")) + QStringLiteral("</p>");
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
