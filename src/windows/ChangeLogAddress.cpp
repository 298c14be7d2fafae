// The change-log page's address, shared by the text-browser window and the
// one with Qt WebEngine.
#include <QProcessEnvironment>
#include <QUuid>

#include "windows/ChangeLogWindow.h"

QString ChangeLogWindow::GetUUID() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString ChangeLogWindow::ChangeLogBase() {
  const QString fromEnv =
      QProcessEnvironment::systemEnvironment().value(QString::fromLatin1(kBaseEnvironmentVariable));
  if (!fromEnv.isEmpty() && !ChangeLogAddress(fromEnv, QStringLiteral("X")).isEmpty()) {
    QString base = fromEnv;
    while (base.endsWith(u'/')) base.chop(1);
    return base;
  }
  return QString::fromLatin1(kDefaultBase);
}

QUrl ChangeLogWindow::ChangeLogAddress(const QString& base, const QString& uuid) {
  // Only a plain HTTPS origin is accepted: the page must never be fetched in
  // clear text, and a base with its own path, query or fragment would not
  // give the fixed page address.
  QString trimmed = base.trimmed();
  while (trimmed.endsWith(u'/')) trimmed.chop(1);
  const QUrl origin(trimmed, QUrl::StrictMode);
  if (!origin.isValid() || origin.scheme() != u"https" || origin.host().isEmpty() ||
      !origin.path().isEmpty() || origin.hasQuery() || origin.hasFragment() ||
      !origin.userInfo().isEmpty() || uuid.isEmpty()) {
    return {};
  }
  QUrl address(origin);
  address.setPath(QString::fromLatin1(kChangeLogPath));
  address.setQuery(uuid);
  return address;
}
