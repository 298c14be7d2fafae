/*
 * Shows the gear as a picture rendered from a PDF and turns a press, a key or an accessibility
 * action into the Action or CommandkeyAction signal. The PDF's bytes and its renders are kept in
 * process-wide slots, one for each appearance, so every SettingButton shares them. Renders are
 * cached by device pixel ratio. SetResourcesFolder empties both slots, so the next PictureData
 * reads the file again. The first button built installs the accessibility factory that presents
 * every SettingButton as a menu button.
 */
#include "windows/SettingButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBuffer>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfDocument>
#include <map>

#include "platform/Platform.h"

namespace {

// One appearance's picture: `read` records that reading was tried, so a failed read is not
// repeated, and `rendered` also keeps null images, so a failed render at a ratio is not tried
// again.
struct PictureFile {
  bool read = false;
  QByteArray data;
  std::map<qreal, QImage> rendered;  // by device pixel ratio
};

// A function-local static that starts empty; empty means PictureData falls back to
// Platform::ResourcesFolder().
QString& FolderOverride() {
  static QString folder;
  return folder;
}

PictureFile& File(bool dark) {
  static PictureFile light, darkFile;
  return dark ? darkFile : light;
}

// What assistive technology sees: a button that opens a menu, pressed like
// any other (without it the gear is an anonymous drawing surface).
class AccessibleSettingButton : public QAccessibleWidget {
 public:
  explicit AccessibleSettingButton(SettingButton* button)
      : QAccessibleWidget(button, QAccessible::Button) {}

  // hasPopup is what makes assistive technology announce that pressing opens a menu.
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.hasPopup = true;
    return s;
  }

  // Both names come first and lead to the same Press; the widget's own actions follow.
  QStringList actionNames() const override {
    return QStringList{pressAction(), showMenuAction()} + QAccessibleWidget::actionNames();
  }

  void doAction(const QString& actionName) override {
    if (actionName == pressAction() || actionName == showMenuAction()) {
      static_cast<SettingButton*>(widget())->Press();
      return;
    }
    QAccessibleWidget::doAction(actionName);
  }
};

// Any other class or a non-widget gets null, so Qt goes on to its other factories.
QAccessibleInterface* AccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("SettingButton") && object && object->isWidgetType()) {
    return new AccessibleSettingButton(static_cast<SettingButton*>(object));
  }
  return nullptr;
}

}  // namespace

SettingButton::SettingButton(QWidget* parent) : QWidget(parent) {
  // The lambda runs once per process, when the first button is built.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(AccessibleFactory);
    return true;
  }();
  Q_UNUSED(factoryInstalled);
  // Reached by Tab (a click opens the menu without taking the focus).
  setFocusPolicy(Qt::TabFocus);
  // Together with no auto-fill, only the picture and the focus ring are painted; the surface
  // behind shows through.
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
  resize(20, 20);
}

void SettingButton::SetResourcesFolder(const QString& folder) {
  FolderOverride() = folder;
  // Assigning a fresh PictureFile clears both `read` and the render cache.
  File(false) = PictureFile{};
  File(true) = PictureFile{};
}

const QByteArray& SettingButton::PictureData(bool dark) {
  PictureFile& file = File(dark);
  if (!file.read) {
    // Set before the open, so a missing file counts as read and stays empty.
    file.read = true;
    const QString folder =
        FolderOverride().isEmpty() ? Platform::ResourcesFolder() : FolderOverride();
    QFile f(folder + (dark ? QStringLiteral("/DMSetting.pdf") : QStringLiteral("/Setting.pdf")));
    if (f.open(QIODevice::ReadOnly)) file.data = f.readAll();
  }
  return file.data;
}

QImage SettingButton::Picture(bool dark, qreal devicePixelRatio) {
  const QByteArray& data = PictureData(dark);
  // Empty bytes give a null image, and nothing is cached for them.
  if (data.isEmpty()) return {};
  PictureFile& file = File(dark);
  auto found = file.rendered.find(devicePixelRatio);
  if (found != file.rendered.end()) return found->second;

  QImage image;
  // QBuffer needs a non-const QByteArray; working on a copy leaves the cached bytes untouched.
  QByteArray copy = data;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&buffer);
  if (document.status() == QPdfDocument::Status::Ready && document.pageCount() > 0) {
    const QSizeF points = document.pagePointSize(0);
    // Points times the ratio: a 20×20-point page at ratio 2 renders 40×40 pixels, then draws at
    // 20×20 logical pixels.
    const QSize pixels = (points * devicePixelRatio).toSize();
    if (!pixels.isEmpty()) {
      image = document.render(0, pixels);
      image.setDevicePixelRatio(devicePixelRatio);
    }
  }
  file.rendered[devicePixelRatio] = image;
  return image;
}

void SettingButton::paintEvent(QPaintEvent*) {
  // The appearance is checked at each paint, so a switch to dark shows at the next repaint.
  const QImage picture = Picture(Platform::IsDarkAppearance(), devicePixelRatioF());
  QPainter painter(this);
  if (!picture.isNull()) painter.drawImage(QPointF(0, 0), picture);
  if (hasFocus()) {
    // Keyboard users need to see where they are.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the 1.5 pen width, so the whole stroke stays inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
  }
}

void SettingButton::Press() {
  // For the 20×20 size this emits (10, 10).
  emit Action(width() / 2, height() / 2);
}

void SettingButton::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
      // Only a bare key or one from the keypad presses; Ctrl+Space and the like go to QWidget.
      if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        event->accept();
        Press();
        return;
      }
      break;
    default:
      break;
  }
  QWidget::keyPressEvent(event);
}

void SettingButton::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // The modifiers come from Platform::KeyboardState() at the moment of the press rather than from
  // the event.
  if (Platform::KeyboardState() & Qt::ControlModifier) {
    emit CommandkeyAction(p.x(), p.y());
  } else {
    emit Action(p.x(), p.y());
  }
  // Nothing is tracked after the press, and the window behind must not see it.
  event->accept();
}
