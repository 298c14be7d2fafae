/*
 * Decides whether a display server for the requested Qt platform can be found, and turns
 * termination signals into a single call of a quit function inside the event loop. The signal
 * handler OnSignal writes the signal number as one byte into the process-wide pipe gPipe.
 * QuitSignals watches the read end with a QSocketNotifier, and Read drains it on the event loop,
 * records the first number and calls quit once. The first QuitSignals creates the pipe and later
 * ones reuse it. The destructor restores the default action only where OnSignal is still
 * installed.
 */
#include "app/Session.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QFileInfo>
#include <QSocketNotifier>
#include <QStringList>
#include <cerrno>

namespace Session {
namespace {

int gPipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Runs in signal context, so it only calls write and leaves errno as the interrupted code had it;
// because the pipe is non-blocking, a full pipe drops the byte rather than stalling the handler.
void OnSignal(int sig) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
  errno = saved;
}

// Wayland's default socket when WAYLAND_DISPLAY is unset.
bool WaylandReachable(const std::function<QString(const char*)>& env) {
  // Example: with WAYLAND_DISPLAY unset and XDG_RUNTIME_DIR=/run/user/N, the file checked is
  // /run/user/N/wayland-0; an absolute WAYLAND_DISPLAY is checked as it stands.
  QString socket = env("WAYLAND_DISPLAY");
  if (socket.isEmpty()) socket = QStringLiteral("wayland-0");
  if (!socket.startsWith(u'/')) {
    const QString runtime = env("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return false;
    socket = runtime + u'/' + socket;
  }
  return QFileInfo::exists(socket);
}

}  // namespace

bool HasDisplay(const QString& platform, const std::function<QString(const char*)>& env) {
  // Entries are tried in order, and the first one that needs no server, or finds its server,
  // decides; an empty platform falls back to trying xcb and then wayland.
  QStringList wanted = platform.split(u';', Qt::SkipEmptyParts);
  if (wanted.isEmpty()) wanted = {QStringLiteral("xcb"), QStringLiteral("wayland")};
  for (const QString& entry : wanted) {
    const QString name = entry.section(u':', 0, 0).trimmed();  // "vnc:size=..." and the like
    if (name == u"xcb") {
      if (!env("DISPLAY").isEmpty()) return true;
    } else if (name.startsWith(u"wayland")) {
      if (WaylandReachable(env)) return true;
    } else {
      return true;  // offscreen, minimal, vnc, eglfs, linuxfb: no server to find
    }
  }
  return false;
}

bool HasDisplay(int argc, char** argv) {
  QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
  // The last -platform pair on the command line wins over the environment; a trailing -platform
  // with no value is skipped, because i + 1 must stay below argc.
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-platform" || arg == "--platform") platform = QString::fromLocal8Bit(argv[i + 1]);
  }
  return HasDisplay(platform, [](const char* name) { return qEnvironmentVariable(name); });
}

QuitSignals::QuitSignals(std::function<void()> quit, QObject* parent)
    : QObject(parent), quit_(std::move(quit)) {
  // If the pipe cannot be made, no notifier or handler is installed and the signals keep their
  // previous actions.
  if (gPipe[0] < 0 && ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::Read);
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;  // the second one is not caught
  for (const int sig : kSignals) {
    struct sigaction old = {};
    // A signal ignored by whoever started the program (nohup) stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

QuitSignals::~QuitSignals() {
  for (const int sig : kSignals) {
    struct sigaction current = {};
    if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == OnSignal)
      ::signal(sig, SIG_DFL);
  }
}

void QuitSignals::Read() {
  unsigned char byte = 0;
  while (::read(gPipe[0], &byte, 1) == 1) {
    // Every queued byte is read so that the notifier does not fire again for old data, but only
    // the first signal is kept as Received.
    if (received_ == 0) received_ = byte;
  }
  if (received_ != 0 && quit_) {
    // quit_ is emptied before it runs, so any later activation finds nothing to call.
    auto quit = std::move(quit_);
    quit_ = nullptr;
    quit();
  }
}

}  // namespace Session
