#include "targets/Icon.h"

#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QPixmap>

#include "platform/Platform.h"

namespace Icon {
namespace {

QHash<QString, QIcon>& Cache() {
  static QHash<QString, QIcon> cache;
  return cache;
}

// The file type of an existing item; by extension only, so that no file's
// contents are read to draw a row.
QString TypeKey(const QFileInfo& info) {
  if (info.isDir()) return QStringLiteral("inode/directory");
  static const QMimeDatabase db;
  return db.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension).name();
}

}  // namespace

QIcon Get(const std::string& path, int size) {
  if (path.empty() || size <= 0) return {};
  const QFileInfo info(Platform::PathToQString(path));
  if (!info.exists() && !info.isSymLink()) return {};
  const QString key = TypeKey(info) + QLatin1Char('@') + QString::number(size);
  auto found = Cache().constFind(key);
  if (found != Cache().constEnd()) return *found;

  QIcon picture;
  const QIcon workspace = Platform::WorkspaceIcon(path);
  if (!workspace.isNull()) {
    const QSize points(size, size);
    picture.addPixmap(workspace.pixmap(points, 1.0));
    picture.addPixmap(workspace.pixmap(points, 2.0));
  }
  Cache().insert(key, picture);
  return picture;
}

int CachedTypeCount() {
  return static_cast<int>(Cache().size());
}

}  // namespace Icon
