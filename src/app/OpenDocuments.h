// The open-documents request on Linux: paths given at launch, and paths that
// a second launch hands to the running instance over a local socket (the
// second launch then exits), so a file manager's "Open With" on several
// items, or repeated ones, ends in the same 100 ms batching as on macOS.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QLocalServer;

namespace OpenDocuments {

// The socket's name: in the per-user runtime folder when there is one, else
// a per-user name in the temporary folder.
QString ServerName();

// The launch arguments as absolute native paths of existing items (relative
// ones are taken from the current folder).
std::vector<std::string> PathsFromArguments(int argc, char** argv, int first = 1);

// Hands `paths` to a running instance; true when one took them.
bool ForwardToRunningInstance(const std::vector<std::string>& paths,
                              const QString& serverName = ServerName());

// Wire format: per path a 4-byte big-endian length and the bytes.
QByteArray Encode(const std::vector<std::string>& paths);
// Decodes as many whole paths as `buffer` holds and removes them from it.
std::vector<std::string> DecodeAvailable(QByteArray& buffer);

// Listens for paths from later launches and passes each one on.
class Server : public QObject {
  Q_OBJECT
 public:
  using Receiver = std::function<void(const std::string& path)>;
  Server(Receiver receiver, QObject* parent = nullptr);
  // Starts listening; false when the name cannot be taken.
  bool Listen(const QString& serverName = ServerName());

 private:
  void OnConnection();
  Receiver receiver_;
  QLocalServer* server_ = nullptr;
};

}  // namespace OpenDocuments
