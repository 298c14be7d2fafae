#include "app/OpenDocuments.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>
#include <climits>

namespace OpenDocuments {

QString ServerName() {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (!runtime.isEmpty()) return runtime + QStringLiteral("/quillane.socket");
  return QDir::tempPath() + QStringLiteral("/quillane-") + QString::number(getuid()) +
         QStringLiteral(".socket");
}

std::vector<std::string> PathsFromArguments(int argc, char** argv, int first) {
  std::vector<std::string> paths;
  std::string cwd;
  for (int i = first; i < argc; ++i) {
    std::string path = argv[i] ? argv[i] : "";
    if (path.empty()) continue;
    if (path.front() != '/') {
      if (cwd.empty()) {
        char buffer[PATH_MAX];
        if (getcwd(buffer, sizeof buffer)) cwd = buffer;
      }
      path = cwd + "/" + path;
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;  // no such item: nothing to open
    paths.push_back(std::move(path));
  }
  return paths;
}

QByteArray Encode(const std::vector<std::string>& paths) {
  QByteArray out;
  for (const std::string& path : paths) {
    char length[4];
    qToBigEndian<quint32>(static_cast<quint32>(path.size()), length);
    out.append(length, 4);
    out.append(path.data(), static_cast<qsizetype>(path.size()));
  }
  return out;
}

std::vector<std::string> DecodeAvailable(QByteArray& buffer) {
  std::vector<std::string> paths;
  qsizetype at = 0;
  while (buffer.size() - at >= 4) {
    const quint32 length = qFromBigEndian<quint32>(buffer.constData() + at);
    if (static_cast<qsizetype>(length) > buffer.size() - at - 4) break;
    paths.emplace_back(buffer.constData() + at + 4, length);
    at += 4 + static_cast<qsizetype>(length);
  }
  buffer.remove(0, at);
  return paths;
}

bool ForwardToRunningInstance(const std::vector<std::string>& paths, const QString& serverName) {
  QLocalSocket socket;
  socket.connectToServer(serverName);
  if (!socket.waitForConnected(1000)) return false;
  const QByteArray data = Encode(paths);
  qsizetype written = 0;
  while (written < data.size()) {
    const qint64 n = socket.write(data.constData() + written, data.size() - written);
    if (n < 0) return false;
    written += n;
    if (!socket.waitForBytesWritten(3000)) break;
  }
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
  return true;
}

Server::Server(Receiver receiver, QObject* parent)
    : QObject(parent), receiver_(std::move(receiver)) {}

bool Server::Listen(const QString& serverName) {
  // Another instance answers on the name: leave it to that one (listening
  // with access options would replace its socket file).
  {
    QLocalSocket probe;
    probe.connectToServer(serverName);
    if (probe.waitForConnected(500)) return false;
  }
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(serverName)) {
    // A socket left behind by an instance that did not end cleanly.
    QLocalServer::removeServer(serverName);
    if (!server_->listen(serverName)) return false;
  }
  connect(server_, &QLocalServer::newConnection, this, &Server::OnConnection);
  return true;
}

void Server::OnConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    auto* buffer = new QByteArray;
    auto drain = [this, socket, buffer] {
      buffer->append(socket->readAll());
      for (const std::string& path : DecodeAvailable(*buffer)) receiver_(path);
    };
    connect(socket, &QLocalSocket::readyRead, this, drain);
    connect(socket, &QLocalSocket::disconnected, this, [socket, buffer, drain] {
      drain();
      delete buffer;
      socket->deleteLater();
    });
  }
}

}  // namespace OpenDocuments
