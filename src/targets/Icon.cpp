#include "targets/Icon.h"

#include <QApplication>
#include <QHash>
#include <QMimeDatabase>
#include <QPixmap>
#include <QStyle>

#include "platform/Platform.h"

namespace Icon {
namespace {

QHash<QString, QIcon>& Cache() {
  static QHash<QString, QIcon> cache;
  return cache;
}

// The item's type: by the name's extension only, so that neither the item
// nor its contents are read to draw a row.
QMimeType TypeOf(const QString& name, FileSys::ItemKind kind) {
  static const QMimeDatabase db;
  if (kind == FileSys::ItemKind::Folder)
    return db.mimeTypeForName(QStringLiteral("inode/directory"));
  return db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
}

bool Shows(const QIcon& icon, int size) {
  return !icon.isNull() && !icon.pixmap(size).isNull();
}

// The theme's icon for the type, else its generic one, else the style's
// (offscreen and minimal desktops have no icon theme).
QIcon TypeIcon(const QMimeType& type, FileSys::ItemKind kind, int size) {
  QIcon icon = QIcon::fromTheme(type.iconName());
  if (!Shows(icon, size)) icon = QIcon::fromTheme(type.genericIconName());
  if (!Shows(icon, size) && QApplication::style()) {
    icon = QApplication::style()->standardIcon(
        kind == FileSys::ItemKind::Folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
  }
  return icon;
}

}  // namespace

QIcon Get(const std::string& path, FileSys::ItemKind kind, int size) {
  if (path.empty() || size <= 0) return {};
  if (kind != FileSys::ItemKind::File && kind != FileSys::ItemKind::Folder) return {};
  const QMimeType type = TypeOf(Platform::PathToQString(FileSys::NameOf(path)), kind);
  const QString key = type.name() + QLatin1Char('@') + QString::number(size);
  auto found = Cache().constFind(key);
  if (found != Cache().constEnd()) return *found;

  QIcon picture;
  const QIcon chosen = TypeIcon(type, kind, size);
  if (!chosen.isNull()) {
    const QSize points(size, size);
    picture.addPixmap(chosen.pixmap(points, 1.0));
    picture.addPixmap(chosen.pixmap(points, 2.0));
  }
  Cache().insert(key, picture);
  return picture;
}

int CachedTypeCount() {
  return static_cast<int>(Cache().size());
}

}  // namespace Icon
