#include "platform/FocusRing.h"

#include <QEvent>
#include <QFocusFrame>
#include <QPainter>
#include <QWidget>

namespace FocusRing {
namespace {

// A child that covers the control and only paints: children are drawn after
// their parent, so the ring lies over whatever the control draws (also over
// a view's viewport and scroll bars, which are the control's children too).
// A QFocusFrame, because assistive technology leaves those out of the
// control's children; it is placed here, not by QFocusFrame::setWidget.
class Ring : public QFocusFrame {
 public:
  Ring(QWidget* control, int inset) : QFocusFrame(control), control_(control), inset_(inset) {
    setObjectName(QStringLiteral("FocusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(control->rect());
    control->installEventFilter(this);
    show();
    raise();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == control_) {
      switch (event->type()) {
        case QEvent::Resize:
          setGeometry(control_->rect());
          break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
          raise();  // over children added since
          update();
          break;
        default:
          break;
      }
    }
    return QFocusFrame::eventFilter(watched, event);
  }

  void paintEvent(QPaintEvent*) override {
    if (!control_->hasFocus()) return;
    QPainter painter(this);
    QPen pen(control_->palette().color(QPalette::Active, QPalette::Highlight), kWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the path: half its width inside the inset.
    const qreal half = kWidth / 2.0;
    painter.drawRect(
        QRectF(rect()).adjusted(inset_ + half, inset_ + half, -inset_ - half, -inset_ - half));
  }

 private:
  QWidget* control_;
  int inset_;
};

}  // namespace

void Install(QWidget* control, int inset) {
  if (!control) return;
  new Ring(control, inset);
}

}  // namespace FocusRing
