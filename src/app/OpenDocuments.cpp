/*
 * Hands a later launch's paths to the running copy over a local socket and takes them in on the
 * running copy's side. The sender writes a path count, an activation token and length-prefixed
 * paths, reads back cumulative counts until every path is acknowledged, then sends one go-ahead
 * byte. The Server keeps one Request per connection in live_ and fills it across readyRead calls.
 * It passes the paths to the receiver only after the go-ahead, then calls the activator. Delivered
 * turns a hand-off result into the launch's decision and its message.
 */
#include "app/OpenDocuments.h"

#include <unistd.h>

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>
#include <algorithm>
#include <climits>
#include <memory>
#include <ostream>

#include "app/SingleInstance.h"
#include "platform/RuntimeFolder.h"

namespace OpenDocuments {

// The reason in `why` is dropped. An empty name makes ForwardToRunningInstance answer
// NoRunningCopy.
QString ServerName() {
  std::string why;
  const std::string folder = RuntimeFolder::Find(why);
  if (folder.empty()) return {};
  return QString::fromStdString(SingleInstance::SocketPath(folder));
}

// The current folder is read only when the first relative argument appears, and at most once if
// that read succeeds. Null and empty arguments are skipped.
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
    paths.push_back(std::move(path));
  }
  return paths;
}

QByteArray LaunchActivationToken() {
  // The Wayland token wins; DESKTOP_STARTUP_ID is read only when it is unset or empty.
  QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
  if (token.isEmpty()) token = qgetenv("DESKTOP_STARTUP_ID");
  return token;
}

namespace {

// Sent only after the last acknowledgement; the server takes the paths only when this byte follows
// them.
constexpr char kGoAhead = '\x01';

void AppendLength(QByteArray& out, quint32 value) {
  char bytes[4];
  qToBigEndian<quint32>(value, bytes);
  out.append(bytes, 4);
}

// There is no terminator, so an item may hold any byte, NUL included.
void AppendItem(QByteArray& out, const char* data, size_t size) {
  AppendLength(out, static_cast<quint32>(size));
  out.append(data, static_cast<qsizetype>(size));
}

// Reads replies (4-byte counts) from `buffer`; returns the highest count, or
// `previous` when none is complete yet.
qint64 TakeReplies(QByteArray& buffer, qint64 previous) {
  // Counts are cumulative, so only the highest matters. With 10 bytes holding the counts 2 and 3,
  // it returns 3 and leaves the 2 trailing bytes for the next call.
  qint64 highest = previous;
  qsizetype at = 0;
  while (buffer.size() - at >= 4) {
    highest = std::max<qint64>(highest, qFromBigEndian<quint32>(buffer.constData() + at));
    at += 4;
  }
  buffer.remove(0, at);
  return highest;
}

}  // namespace

QByteArray Encode(const std::vector<std::string>& paths) {
  QByteArray out;
  for (const std::string& path : paths) AppendItem(out, path.data(), path.size());
  return out;
}

// One path "/a" with an empty token encodes as 00000001, 00000000, 00000002 and "/a": 14 bytes.
QByteArray EncodeRequest(const std::vector<std::string>& paths, const QByteArray& token) {
  QByteArray out;
  AppendLength(out, static_cast<quint32>(paths.size()));
  AppendItem(out, token.constData(), static_cast<size_t>(token.size()));
  out.append(Encode(paths));
  return out;
}

std::vector<std::string> DecodeAvailable(QByteArray& buffer, size_t limit) {
  std::vector<std::string> paths;
  qsizetype at = 0;
  // Stops at `limit` or at the first item not yet complete; that item's bytes stay in the buffer
  // for a later call.
  while (paths.size() < limit && buffer.size() - at >= 4) {
    const quint32 length = qFromBigEndian<quint32>(buffer.constData() + at);
    // A length larger than the bytes left after its prefix means the item is still arriving.
    if (static_cast<qsizetype>(length) > buffer.size() - at - 4) break;
    paths.emplace_back(buffer.constData() + at + 4, length);
    at += 4 + static_cast<qsizetype>(length);
  }
  buffer.remove(0, at);
  return paths;
}

HandOffResult ForwardToRunningInstance(const std::vector<std::string>& paths,
                                       const QString& serverName, int patienceMs,
                                       const QByteArray& activationToken) {
  if (serverName.isEmpty()) return HandOffResult::NoRunningCopy;
  int fd = -1;
  std::string why;
  // A socket of another user is refused without a write; nobody listening falls through to
  // NoRunningCopy.
  switch (SingleInstance::ConnectToOwnSocket(serverName.toStdString(), fd, why)) {
    case SingleInstance::ConnectResult::Connected:
      return ForwardOver(fd, paths, patienceMs, activationToken);
    case SingleInstance::ConnectResult::Foreign:
      return HandOffResult::Refused;
    case SingleInstance::ConnectResult::NotThere:
      break;
  }
  return HandOffResult::NoRunningCopy;
}

HandOffResult ForwardOver(int connectedFd, const std::vector<std::string>& paths, int patienceMs,
                          const QByteArray& activationToken) {
  QLocalSocket socket;
  // The descriptor is owned here, so it is closed when the socket cannot take it.
  if (!socket.setSocketDescriptor(connectedFd)) {
    ::close(connectedFd);
    return HandOffResult::NoAnswer;
  }
  socket.write(EncodeRequest(paths, activationToken));

  const qint64 expected = static_cast<qint64>(paths.size());
  // Starting below zero lets a reply of 0 count as progress. A request without paths then ends as
  // soon as the copy replies 0.
  qint64 acknowledged = -1;
  QByteArray replies;
  QElapsedTimer sinceProgress;
  sinceProgress.start();
  // Patience runs from the last sign of progress: a busy copy that reads
  // slowly keeps the hand-off alive, a copy that hangs ends it.
  for (;;) {
    // Waits in 20 ms slices, so the patience check below runs often. Pending writes are flushed
    // before any reading.
    if (socket.bytesToWrite() > 0) {
      socket.waitForBytesWritten(20);
    } else {
      socket.waitForReadyRead(20);
    }
    replies.append(socket.readAll());
    const qint64 now = TakeReplies(replies, acknowledged);
    if (now > acknowledged) {
      acknowledged = now;
      sinceProgress.restart();
    }
    // Checked before the connection state: a copy that acknowledged everything and then closed
    // still counts as delivered.
    if (acknowledged >= expected) break;
    if (socket.state() != QLocalSocket::ConnectedState) return HandOffResult::NoAnswer;
    if (sinceProgress.elapsed() > patienceMs) return HandOffResult::NoAnswer;
  }
  // The go-ahead: the copy takes the paths only now, so a copy that answers
  // after this launch gave up never opens them a second time.
  socket.write(QByteArray(1, kGoAhead));
  // The go-ahead and the disconnect each wait at most one second, and the result stays Delivered
  // either way.
  socket.waitForBytesWritten(1000);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
  return HandOffResult::Delivered;
}

bool HandOffToRunningCopy(const std::vector<std::string>& paths, std::ostream& err,
                          const QString& serverName, int patienceMs) {
  return Delivered(ForwardToRunningInstance(paths, serverName, patienceMs), paths.size(), err);
}

// NoRunningCopy stays silent. The other failures print one line, e.g. "…did not answer in time;
// opening a window of its own with the 1 item".
bool Delivered(HandOffResult result, size_t pathCount, std::ostream& err) {
  switch (result) {
    case HandOffResult::Delivered:
      return true;
    case HandOffResult::NoRunningCopy:
      return false;
    case HandOffResult::NoAnswer:
      err << "quillane: the running copy did not answer in time";
      break;
    case HandOffResult::Refused:
      err << "quillane: the socket of the running copy belongs to another user, nothing was sent "
             "to it";
      break;
  }
  err << "; opening a window of its own";
  if (pathCount > 0) err << " with the " << pathCount << (pathCount == 1 ? " item" : " items");
  err << "\n";
  err.flush();
  return false;
}

// One request as it arrives: the announced count, the token, the paths read.
struct Server::Request {
  QElapsedTimer since;  // from the connection
  QByteArray buffer;
  // -1 until the 4-byte count has arrived.
  qint64 expected = -1;
  bool hasToken = false;
  QByteArray token;
  std::vector<std::string> paths;
  bool acknowledged = false;  // every path read and the count sent back
  // Set once the byte after the last path is read, or on disconnect; later bytes are read and
  // dropped.
  bool done = false;
};

Server::Server(Receiver receiver, Activator activator, QObject* parent)
    : QObject(parent), receiver_(std::move(receiver)), activator_(std::move(activator)) {}

bool Server::Listen(const QString& serverName) {
  // Another instance answers on the name: leave it to that one (listening
  // with access options would replace its socket file).
  {
    // The probe is closed at the end of this block, before the name is taken.
    QLocalSocket probe;
    probe.connectToServer(serverName);
    if (probe.waitForConnected(500)) return false;
  }
  server_ = new QLocalServer(this);
  // Restricts the socket file to the current user.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(serverName)) {
    // A socket left behind by an instance that did not end cleanly.
    QLocalServer::removeServer(serverName);
    if (!server_->listen(serverName)) return false;
  }
  Watch();
  return true;
}

bool Server::Listen(int listeningFd) {
  server_ = new QLocalServer(this);
  if (!server_->listen(static_cast<qintptr>(listeningFd))) return false;
  Watch();
  return true;
}

void Server::Watch() {
  connect(server_, &QLocalServer::newConnection, this, &Server::OnConnection);
}

// A request that has stalled stops counting after kGatherMs, so the intake is held for at most
// that long per request.
bool Server::Receiving() const {
  for (const auto& request : live_) {
    if (!request->done && request->since.elapsed() < kGatherMs) return true;
  }
  return false;
}

// Works in stages: count, token, paths, then the go-ahead. Each stage returns while its bytes are
// incomplete and resumes on the next call, because the buffer and the stage flags persist.
void Server::OnReadable(QLocalSocket* socket, Request& request) {
  if (request.done) {
    socket->readAll();
    return;
  }
  request.buffer.append(socket->readAll());
  if (request.expected < 0) {
    if (request.buffer.size() < 4) return;
    request.expected = qFromBigEndian<quint32>(request.buffer.constData());
    request.buffer.remove(0, 4);
  }
  if (!request.hasToken) {
    std::vector<std::string> token = DecodeAvailable(request.buffer, 1);
    if (token.empty()) return;
    request.token = QByteArray::fromStdString(token.front());
    request.hasToken = true;
  }
  if (!request.acknowledged) {
    // Only the paths still missing are decoded, so bytes after the last path stay in the buffer.
    // For example, with 3 announced and 1 read, want is 2.
    const size_t want = static_cast<size_t>(request.expected) - request.paths.size();
    std::vector<std::string> more = DecodeAvailable(request.buffer, want);
    for (std::string& path : more) request.paths.push_back(std::move(path));
    request.acknowledged = request.paths.size() == static_cast<size_t>(request.expected);
    // A reply goes out only on progress or completion. A request without paths is acknowledged at
    // once with a count of 0.
    if (!more.empty() || request.acknowledged) {
      QByteArray reply;
      AppendLength(reply, static_cast<quint32>(request.paths.size()));
      socket->write(reply);
      socket->flush();
    }
    if (!request.acknowledged) return;
  }
  // Taken only with the sender's go-ahead: a sender that gave up halfway, or
  // before it saw the last acknowledgement, leaves nothing behind.
  if (request.buffer.isEmpty()) return;
  // Any byte after the paths ends the request, but only kGoAhead makes it take the paths.
  request.done = true;
  if (request.buffer.front() != kGoAhead) return;
  // Paths are cleared after delivery, so later calls cannot hand them over again.
  for (const std::string& path : request.paths) receiver_(path);
  request.paths.clear();
  if (activator_) activator_(request.token);
}

void Server::OnConnection() {
  // Drains every pending connection in one call.
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    // Only a process of ours may hand paths over: another local user could
    // otherwise fill the list, or learn how we answer.
    const std::optional<uid_t> peer = RuntimeFolder::PeerUid(int(socket->socketDescriptor()));
    // A peer whose uid cannot be read is rejected too.
    if (!peer || *peer != ::geteuid()) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // The Request is shared with both lambdas, so it outlives its removal from live_.
    auto request = std::make_shared<Request>();
    request->since.start();
    live_.push_back(request);
    connect(socket, &QLocalSocket::readyRead, this,
            [this, socket, request] { OnReadable(socket, *request); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, request] {
      // Bytes that arrived with the close are read first, so a go-ahead sent just before the
      // disconnect is still honoured.
      if (socket->bytesAvailable() > 0) OnReadable(socket, *request);
      request->done = true;
      // Leaving live_ ends this request's part in Receiving.
      live_.erase(std::remove(live_.begin(), live_.end(), request), live_.end());
      socket->deleteLater();
    });
    // Bytes that came with the connection itself.
    if (socket->bytesAvailable() > 0) OnReadable(socket, *request);
  }
}

}  // namespace OpenDocuments
