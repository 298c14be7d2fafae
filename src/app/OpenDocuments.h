// The open-documents request on Linux: paths given at launch, and a second
// launch that hands its paths (or, without paths, just the request to come
// forward) to the running copy over a local socket and exits, so a file
// manager's "Open With" on several items, or repeated ones, ends in the same
// 100 ms batching as on macOS and only one copy ever writes the settings.
//
// The running copy acknowledges how many paths it has read. The sender waits
// until all of them are acknowledged, then gives its go-ahead, and only then
// does the copy take the batch in; it gives up only when the running copy
// shows no progress for a while (a copy that hangs), so a copy that is merely
// busy still gets every path, and one that wakes up after the sender gave up
// does not open them a second time.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace OpenDocuments {

// How long the sender waits without any acknowledgement before it gives up.
constexpr int kPatienceMs = 10000;

// How long a request that has begun to arrive holds the running copy's
// intake open: a later launch connects first and sends its paths once its
// own start-up is done, and those belong in the same batch.
constexpr int kGatherMs = 3000;

// The socket's name in the private runtime folder (RuntimeFolder); empty
// when there is none.
QString ServerName();

// The launch arguments as absolute native paths (relative ones are taken
// from the current folder). Nothing is looked up on disk: a path on a share
// that hangs must not keep the window from opening, and the intake drops
// items that do not exist (DropTimer).
std::vector<std::string> PathsFromArguments(int argc, char** argv, int first = 1);

// The token the desktop gave this launch for activating a window
// (XDG_ACTIVATION_TOKEN on Wayland, DESKTOP_STARTUP_ID on X11), or empty.
QByteArray LaunchActivationToken();

enum class HandOffResult {
  Delivered,      // the running copy acknowledged every path
  NoRunningCopy,  // nobody listens on the name
  NoAnswer,       // a copy listens but did not take the paths in time
  Refused,        // the socket or its listener belongs to another user:
                  // nothing was written to it
};

// Hands `paths` (possibly none: then it only asks the window to come
// forward) to a running copy and waits for its acknowledgements.
// The socket is used only when it is a socket of ours and the process on
// the other end runs as us (SingleInstance::ConnectToOwnSocket).
HandOffResult ForwardToRunningInstance(const std::vector<std::string>& paths,
                                       const QString& serverName = ServerName(),
                                       int patienceMs = kPatienceMs,
                                       const QByteArray& activationToken = LaunchActivationToken());
// The same over a socket that is already connected and checked (a later
// launch's SingleInstance::Claim); takes the descriptor over.
HandOffResult ForwardOver(int connectedFd, const std::vector<std::string>& paths,
                          int patienceMs = kPatienceMs,
                          const QByteArray& activationToken = LaunchActivationToken());

// The launch's decision: true when the running copy took over (this launch
// then exits). When a copy is there but does not answer, says so on `err`
// and returns false, so this launch opens a window of its own.
bool HandOffToRunningCopy(const std::vector<std::string>& paths, std::ostream& err,
                          const QString& serverName = ServerName(), int patienceMs = kPatienceMs);
// What a launch says on `err` after a hand-off that did not deliver; true
// for Delivered.
bool Delivered(HandOffResult result, size_t pathCount, std::ostream& err);

// Wire format of one request: a 4-byte big-endian path count, the activation
// token, then the paths; the token and each path as a 4-byte big-endian
// length and the bytes. Each reply is a 4-byte big-endian count of the paths
// read so far; the last one equals the announced count, and the sender then
// sends the one go-ahead byte 0x01.
QByteArray EncodeRequest(const std::vector<std::string>& paths, const QByteArray& token = {});
// Length-prefixed items only (the body of a request).
QByteArray Encode(const std::vector<std::string>& paths);
// Decodes as many whole items as `buffer` holds (at most `limit`) and removes
// them from it.
std::vector<std::string> DecodeAvailable(QByteArray& buffer, size_t limit = SIZE_MAX);

// Listens for requests from later launches: each path of a complete request
// with its go-ahead goes to the receiver, then the activator is called (also
// for a request without paths) with the sender's activation token. A
// connection from a process of another user is closed unread.
class Server : public QObject {
  Q_OBJECT
 public:
  using Receiver = std::function<void(const std::string& path)>;
  using Activator = std::function<void(const QByteArray& activationToken)>;
  explicit Server(Receiver receiver, Activator activator = {}, QObject* parent = nullptr);
  // Starts listening; false when the name cannot be taken.
  bool Listen(const QString& serverName = ServerName());
  // Takes over a socket that already listens (SingleInstance::Claim).
  bool Listen(int listeningFd);

  // Whether a request has begun to arrive and is not complete yet, for at
  // most kGatherMs from its connection: the intake waits for its paths.
  bool Receiving() const;

 private:
  struct Request;
  void Watch();
  void OnConnection();
  void OnReadable(QLocalSocket* socket, Request& request);
  Receiver receiver_;
  Activator activator_;
  QLocalServer* server_ = nullptr;
  std::vector<std::shared_ptr<Request>> live_;
};

}  // namespace OpenDocuments
