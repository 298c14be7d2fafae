#include "windows/SettingButton.h"

#include <QBuffer>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfDocument>
#include <map>

#include "platform/Platform.h"

namespace {

struct PictureFile {
  bool read = false;
  QByteArray data;
  std::map<qreal, QImage> rendered;  // by device pixel ratio
};

QString& FolderOverride() {
  static QString folder;
  return folder;
}

PictureFile& File(bool dark) {
  static PictureFile light, darkFile;
  return dark ? darkFile : light;
}

}  // namespace

SettingButton::SettingButton(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
  resize(20, 20);
}

void SettingButton::SetResourcesFolder(const QString& folder) {
  FolderOverride() = folder;
  File(false) = PictureFile{};
  File(true) = PictureFile{};
}

const QByteArray& SettingButton::PictureData(bool dark) {
  PictureFile& file = File(dark);
  if (!file.read) {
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
  if (data.isEmpty()) return {};
  PictureFile& file = File(dark);
  auto found = file.rendered.find(devicePixelRatio);
  if (found != file.rendered.end()) return found->second;

  QImage image;
  QByteArray copy = data;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&buffer);
  if (document.status() == QPdfDocument::Status::Ready && document.pageCount() > 0) {
    const QSizeF points = document.pagePointSize(0);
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
  const QImage picture = Picture(Platform::IsDarkAppearance(), devicePixelRatioF());
  if (picture.isNull()) return;
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), picture);
}

void SettingButton::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (Platform::KeyboardState() & Qt::ControlModifier) {
    emit CommandkeyAction(p.x(), p.y());
  } else {
    emit Action(p.x(), p.y());
  }
  // Nothing is tracked after the press, and the window behind must not see it.
  event->accept();
}
