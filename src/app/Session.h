// How the desktop session reaches the program: whether there is a display to
// open a window on, and the signals that end a session (logout, `timeout`,
// Ctrl+C), which quit the program as its Quit command does, so that its
// settings are saved.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QSocketNotifier;

namespace Session {

// Whether the window system Qt would use can be reached: the platform named
// by `-platform` or QT_QPA_PLATFORM (a list separated by ";"), else the
// default, X11 or Wayland. Platforms without a display server (offscreen,
// minimal, vnc, ...) always can. `env` reads the environment.
bool HasDisplay(const QString& platform, const std::function<QString(const char*)>& env);
// The same for this process: its arguments and environment.
bool HasDisplay(int argc, char** argv);

// The one line said when there is none.
inline constexpr const char* kNoDisplayMessage =
    "quillane: no display found; quillane-cli works without one\n";

// Turns SIGTERM, SIGHUP and SIGINT into a call of `quit` in the event loop.
// The handler only writes the signal's number to a pipe (nothing else is
// safe in it); the event loop reads it. A second signal of the same kind
// ends the program at once.
class QuitSignals : public QObject {
  Q_OBJECT
 public:
  QuitSignals(std::function<void()> quit, QObject* parent = nullptr);
  ~QuitSignals() override;
  // The signal that asked to quit, or 0.
  int Received() const { return received_; }

 private:
  void Read();
  std::function<void()> quit_;
  QSocketNotifier* notifier_ = nullptr;
  int received_ = 0;
};

}  // namespace Session
