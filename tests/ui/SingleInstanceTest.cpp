// One running copy per user, and nobody else can answer for it: the private
// runtime folder, the claim on the lock, the checks of the socket's owner and
// of the peer on both ends, and real launches of the program a few
// milliseconds apart.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "UiTestSupport.h"
#include "app/OpenDocuments.h"
#include "app/SingleInstance.h"
#include "platform/RuntimeFolder.h"

namespace {

using SingleInstance::Claim;

// The unprivileged user that plays the other local user; none when the tests
// do not run as root (only root can act as someone else).
std::optional<passwd> OtherUser() {
  if (::geteuid() != 0) return std::nullopt;
  const passwd* entry = ::getpwnam("nobody");
  if (entry == nullptr || entry->pw_uid == 0) return std::nullopt;
  return *entry;
}

#define SKIP_WITHOUT_OTHER_USER(user)             \
  const std::optional<passwd> user = OtherUser(); \
  if (!user) GTEST_SKIP() << "needs root and a user 'nobody' to play another local user"

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

sockaddr_un Address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// Another local user who got there first: in a forked child it holds the
// lock file (when asked), listens on the socket name as `uid`, and counts
// every connection and byte it receives until the test ends it.
class Squatter {
 public:
  struct Tally {
    long connections = -1;
    long bytes = -1;
  };

  // `socketOwner` is who owns the socket file; the listener always runs as
  // `uid`.
  Squatter(const std::string& socketPath, const std::string& lockPath, uid_t uid, gid_t gid,
           uid_t socketOwner) {
    int ready[2], stop[2], result[2];
    if (::pipe(ready) != 0 || ::pipe(stop) != 0 || ::pipe(result) != 0) return;
    const sockaddr_un address = Address(socketPath);
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only plain system calls from here on.
      ::close(ready[0]);
      ::close(stop[1]);
      ::close(result[0]);
      if (!lockPath.empty()) {
        const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) ::_exit(2);
      }
      ::unlink(socketPath.c_str());
      const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (server < 0 ||
          ::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::_exit(3);
      }
      if (::chown(socketPath.c_str(), socketOwner, gid) != 0) ::_exit(4);
      ::chmod(socketPath.c_str(), 0777);
      // The kernel records the listener's user when it starts listening.
      if (::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(5);
      if (::listen(server, 16) != 0) ::_exit(6);
      char one = 1;
      if (::write(ready[1], &one, 1) != 1) ::_exit(7);
      long counts[2] = {0, 0};
      pollfd fds[10];
      int open = 2;
      fds[0] = {server, POLLIN, 0};
      fds[1] = {stop[0], POLLIN, 0};
      for (;;) {
        if (::poll(fds, static_cast<nfds_t>(open), -1) < 0) continue;
        if (fds[1].revents) break;
        if ((fds[0].revents & POLLIN) && open < 10) {
          const int client = ::accept(server, nullptr, nullptr);
          if (client >= 0) {
            ++counts[0];
            fds[open++] = {client, POLLIN, 0};
          }
        }
        for (int k = 2; k < open; ++k) {
          if (!fds[k].revents) continue;
          char buffer[4096];
          const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
          if (n > 0) {
            counts[1] += n;
          } else {
            ::close(fds[k].fd);
            fds[k--] = fds[--open];
          }
        }
      }
      if (::write(result[1], counts, sizeof counts) != sizeof counts) ::_exit(8);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    ::close(result[1]);
    stop_ = stop[1];
    result_ = result[0];
    char one = 0;
    ready_ = ::read(ready[0], &one, 1) == 1;
    ::close(ready[0]);
  }

  ~Squatter() { End(); }

  bool Ready() const { return ready_; }

  // Stops the squatter and returns what it received.
  Tally End() {
    if (pid_ <= 0) return tally_;
    ::close(stop_);
    long counts[2] = {-1, -1};
    if (::read(result_, counts, sizeof counts) == sizeof counts) {
      tally_ = {counts[0], counts[1]};
    }
    ::close(result_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return tally_;
  }

 private:
  pid_t pid_ = -1;
  int stop_ = -1;
  int result_ = -1;
  bool ready_ = false;
  Tally tally_;
};

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  std::string Path(const char* name) const {
    return dir_.filePath(QString::fromUtf8(name)).toStdString();
  }
  QTemporaryDir dir_;
};

// What may serve as the runtime folder: only a real folder of ours that no
// one else can enter.
TEST_F(SingleInstanceTest, OnlyAPrivateFolderOfOursIsTaken) {
  const std::optional<passwd> other = OtherUser();
  struct Row {
    const char* what;
    std::function<void(const std::string&)> make;
    bool needsOtherUser;
    bool taken;
  };
  const Row rows[] = {
      {"made now", [](const std::string&) {}, false, true},
      {"ours already, 0700", [](const std::string& p) { ::mkdir(p.c_str(), 0700); }, false, true},
      {"ours, open to others",
       [](const std::string& p) {
         ::mkdir(p.c_str(), 0700);
         ::chmod(p.c_str(), 0755);
       },
       false, false},
      {"a link to a private folder of ours",
       [this](const std::string& p) {
         ::mkdir(Path("real").c_str(), 0700);
         EXPECT_EQ(::symlink(Path("real").c_str(), p.c_str()), 0);
       },
       false, false},
      {"a file", [](const std::string& p) { ::close(::creat(p.c_str(), 0600)); }, false, false},
      {"made first by another user, 0700",
       [&other](const std::string& p) {
         ::mkdir(p.c_str(), 0700);
         if (::chown(p.c_str(), other->pw_uid, other->pw_gid) != 0) ADD_FAILURE() << "chown";
       },
       true, false},
  };
  int k = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.needsOtherUser && !other) {
      std::printf("skipped \"%s\": needs root and a user 'nobody'\n", row.what);
      continue;
    }
    const std::string folder = Path("parent") + std::to_string(++k) + "/run";
    ::mkdir(Path("parent").append(std::to_string(k)).c_str(), 0755);
    row.make(folder);
    std::string why;
    EXPECT_EQ(RuntimeFolder::MakePrivate(folder, why), row.taken) << why;
    if (!row.taken) {
      EXPECT_FALSE(why.empty());
    }
    struct stat st {};
    if (row.taken) {
      ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
  }
}

// The case of the other user who pre-made the victim's runtime folder: the
// folder is refused, and the one taken instead is our own, never in /tmp.
TEST_F(SingleInstanceTest, TheRuntimeFolderIsNeverAFolderOfSomeoneElse) {
  const std::string runtime = Path("runtime");
  const std::string cache = Path("cache");
  ::mkdir(runtime.c_str(), 0700);
  ScopedEnv cacheEnv("XDG_CACHE_HOME", cache);
  std::string why;
  {
    ScopedEnv env("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(RuntimeFolder::Find(why), runtime) << why;
  }
  for (const std::optional<std::string>& value :
       {std::optional<std::string>(), std::optional<std::string>("relative/run")}) {
    ScopedEnv env("XDG_RUNTIME_DIR", value);
    const std::string found = RuntimeFolder::Find(why);
    EXPECT_EQ(found.rfind(cache + "/quillane/runtime-", 0), 0u) << found << ": " << why;
    EXPECT_TRUE(RuntimeFolder::IsPrivate(found, why)) << why;
  }
  SKIP_WITHOUT_OTHER_USER(other);
  // Their folder, named as ours.
  const std::string theirs = Path("theirs");
  ::mkdir(theirs.c_str(), 0700);
  ASSERT_EQ(::chown(theirs.c_str(), other->pw_uid, other->pw_gid), 0);
  {
    ScopedEnv env("XDG_RUNTIME_DIR", theirs);
    const std::string found = RuntimeFolder::Find(why);
    EXPECT_EQ(found.rfind(cache + "/quillane/runtime-", 0), 0u) << found;
  }
  // And our own folder's name taken as well: no single instance at all.
  {
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    std::string part;
    for (const char* c = host; *c; ++c)
      part += std::isalnum(static_cast<unsigned char>(*c)) || *c == '-' || *c == '.' ? *c : '_';
    const std::string taken = cache + "/quillane/runtime-" + part;
    ::rmdir(taken.c_str());
    ASSERT_EQ(::mkdir(taken.c_str(), 0700), 0);
    ASSERT_EQ(::chown(taken.c_str(), other->pw_uid, other->pw_gid), 0);
    ScopedEnv env("XDG_RUNTIME_DIR", theirs);
    EXPECT_EQ(RuntimeFolder::Find(why), "");
    EXPECT_FALSE(why.empty());
    const Claim claim = SingleInstance::ClaimInstance(100);
    EXPECT_EQ(claim.role, Claim::Role::Alone);
    EXPECT_EQ(claim.lockFd, -1);
  }
}

TEST_F(SingleInstanceTest, TheFirstClaimListensTheNextConnectsAndTheLockPassesOn) {
  const std::string folder = dir_.path().toStdString();
  Claim first = SingleInstance::ClaimIn(folder, 200);
  ASSERT_EQ(first.role, Claim::Role::First) << first.why;
  ASSERT_GE(first.listenFd, 0) << first.why;
  EXPECT_TRUE(RuntimeFolder::SocketIsOurs(first.socketPath));

  Claim later = SingleInstance::ClaimIn(folder, 2000);
  EXPECT_EQ(later.role, Claim::Role::Later) << later.why;
  EXPECT_GE(later.peerFd, 0);
  EXPECT_EQ(later.lockFd, -1);
  ::close(later.peerFd);

  // The first copy ends: its lock goes with it, and the next launch is the
  // first again (its stale socket is replaced).
  ::close(first.listenFd);
  ::close(first.lockFd);
  Claim next = SingleInstance::ClaimIn(folder, 200);
  EXPECT_EQ(next.role, Claim::Role::First) << next.why;
  EXPECT_GE(next.listenFd, 0);
  ::close(next.listenFd);
  ::close(next.lockFd);
}

TEST_F(SingleInstanceTest, ALockHolderThatNeverListensLeavesTheLaunchAlone) {
  const std::string folder = dir_.path().toStdString();
  const int held = ::open(SingleInstance::LockPath(folder).c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  QElapsedTimer clock;
  clock.start();
  const Claim claim = SingleInstance::ClaimIn(folder, 300);
  EXPECT_GE(clock.elapsed(), 290);
  EXPECT_EQ(claim.role, Claim::Role::Alone);
  EXPECT_NE(claim.why.find("did not open its socket"), std::string::npos) << claim.why;
  ::close(held);
}

// A socket at our name that someone else owns, or that someone else listens
// on, is never written to: the launch runs alone. The squatter holds our
// lock too, so the launch does reach the point of connecting.
TEST_F(SingleInstanceTest, ASquatterSocketOfAnotherUserIsNeverWrittenTo) {
  SKIP_WITHOUT_OTHER_USER(other);
  ::chmod(dir_.path().toLocal8Bit().constData(), 0755);  // the squatter listens inside
  struct Row {
    const char* what;
    bool ownedByThem;  // the socket file; the listener is theirs in both rows
    const char* why;
  } rows[] = {{"their socket file", true, "not a socket of ours"},
              {"our socket file, their listener", false, "answered by another user"}};
  const std::string folder = dir_.path().toStdString();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Squatter squatter(SingleInstance::SocketPath(folder), SingleInstance::LockPath(folder),
                      other->pw_uid, other->pw_gid, row.ownedByThem ? other->pw_uid : ::geteuid());
    ASSERT_TRUE(squatter.Ready());
    const Claim claim = SingleInstance::ClaimIn(folder, 1000);
    EXPECT_EQ(claim.role, Claim::Role::Alone);
    EXPECT_NE(claim.why.find(row.why), std::string::npos) << claim.why;
    // The same through the hand-over of paths.
    const auto result = OpenDocuments::ForwardToRunningInstance(
        {"/home/victim/secret.txt"}, QString::fromStdString(SingleInstance::SocketPath(folder)),
        500);
    EXPECT_EQ(result, OpenDocuments::HandOffResult::Refused);
    const Squatter::Tally tally = squatter.End();
    EXPECT_EQ(tally.bytes, 0) << "the squatter received something";
    if (row.ownedByThem) {
      EXPECT_EQ(tally.connections, 0);
    }
  }
}

// The other direction: a process of another user that reaches the running
// copy's socket is cut off before anything it sends is read.
TEST_F(SingleInstanceTest, TheRunningCopyClosesAConnectionFromAnotherUserUnread) {
  SKIP_WITHOUT_OTHER_USER(other);
  ::chmod(dir_.path().toLocal8Bit().constData(), 0755);
  const std::string path = Path("open.socket");
  const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const sockaddr_un address = Address(path);
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::chmod(path.c_str(), 0777);  // a mistake elsewhere must still not let them in
  ASSERT_EQ(::listen(listening, 8), 0);
  std::vector<std::string> received;
  OpenDocuments::Server server([&received](const std::string& p) { received.push_back(p); });
  ASSERT_TRUE(server.Listen(listening));

  QByteArray request = OpenDocuments::EncodeRequest({"/planted/by/them"});
  request.append('\x01');  // the go-ahead, sent at once
  int answer[2];
  ASSERT_EQ(::pipe(answer), 0);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(answer[0]);
    // Dies with this test process and never holds the runner's output open.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(4);
    const int null = ::open("/dev/null", O_WRONLY);
    (void)!::dup2(null, STDOUT_FILENO);
    (void)!::dup2(null, STDERR_FILENO);
    ::alarm(10);
    if (::setgid(other->pw_gid) != 0 || ::setuid(other->pw_uid) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::_exit(3);
    }
    ::signal(SIGPIPE, SIG_IGN);
    (void)!::write(fd, request.constData(), static_cast<size_t>(request.size()));
    // Whatever comes back before the connection ends: no acknowledgement.
    long got = 0;
    char buffer[64];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got += n;
    (void)!::write(answer[1], &got, sizeof got);
    ::_exit(0);
  }
  ::close(answer[1]);
  long got = -1;
  bool answered = false;
  EXPECT_TRUE(uitest::WaitUntil(
      [&] {
        pollfd p{answer[0], POLLIN, 0};
        if (::poll(&p, 1, 0) == 1) answered = ::read(answer[0], &got, sizeof got) == sizeof got;
        return answered;
      },
      5000));
  uitest::Pump(100);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(answer[0]);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  EXPECT_EQ(got, 0) << "the copy answered another user";
  EXPECT_TRUE(received.empty());
  EXPECT_FALSE(server.Receiving());
}

// A request that has begun to arrive holds the intake; a finished one, or
// one that never completes within kGatherMs, does not.
TEST_F(SingleInstanceTest, AnArrivingRequestHoldsTheIntakeUntilItIsComplete) {
  const QString name = dir_.filePath(QStringLiteral("hold.socket"));
  std::vector<std::string> received;
  OpenDocuments::Server server([&received](const std::string& p) { received.push_back(p); });
  ASSERT_TRUE(server.Listen(name));
  EXPECT_FALSE(server.Receiving());
  int fd = -1;
  std::string why;
  ASSERT_EQ(SingleInstance::ConnectToOwnSocket(name.toStdString(), fd, why),
            SingleInstance::ConnectResult::Connected)
      << why;
  // Connected, nothing sent yet: a later launch still starting up.
  ASSERT_TRUE(uitest::WaitUntil([&] { return server.Receiving(); }));
  std::atomic<bool> done{false};
  OpenDocuments::HandOffResult result = OpenDocuments::HandOffResult::NoRunningCopy;
  std::thread sender([&] {
    result = OpenDocuments::ForwardOver(fd, {"/tmp/late"}, 3000, {});
    done = true;
  });
  EXPECT_TRUE(uitest::WaitUntil([&] { return done.load(); }, 10000));
  sender.join();
  EXPECT_EQ(result, OpenDocuments::HandOffResult::Delivered);
  EXPECT_TRUE(uitest::WaitUntil([&] { return !server.Receiving(); }));
  EXPECT_EQ(received, std::vector<std::string>{"/tmp/late"});
}

// Real launches of the program, a gap apart: one window, holding every path.
class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    for (const char* sub : {"run", "config", "state", "cache", "files"}) {
      QDir(home_.path()).mkdir(QString::fromLatin1(sub));
    }
    ::chmod(home_.filePath(QStringLiteral("run")).toLocal8Bit().constData(), 0700);
  }

  QProcess* Launch(const QStringList& paths, int quitMs) {
    auto* process = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home_.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home_.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("QUILLANE_SMOKE_QUIT_MS"), QString::number(quitMs));
    process->setProcessEnvironment(env);
    process->start(QStringLiteral(QUILLANE_APP_PATH), paths);
    processes_.emplace_back(process);
    return process;
  }

  struct Outcome {
    int windows = 0;
    std::vector<QStringList> listed;  // per launch
    bool allExitedCleanly = true;
    QString errors;
  };
  Outcome Finish() {
    Outcome outcome;
    for (auto& process : processes_) {
      const bool finished = process->waitForFinished(60000);
      const QString err = QString::fromLocal8Bit(process->readAllStandardError());
      outcome.errors += err;
      if (!finished || process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
        outcome.allExitedCleanly = false;
      }
      if (err.contains(QStringLiteral("quillane: gear picture"))) ++outcome.windows;
      QStringList listed;
      for (const QString& line : err.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("quillane: listed "))) listed << line.mid(17);
      }
      outcome.listed.push_back(listed);
    }
    processes_.clear();
    return outcome;
  }

  QString File(const QString& name) {
    return uitest::MakeFile(home_, QStringLiteral("files/") + name);
  }

  QTemporaryDir home_;
  std::vector<std::unique_ptr<QProcess>> processes_;
};

TEST_F(LaunchTest, LaunchesAGapApartEndInOneWindowWithEveryPath) {
  for (const int gapMs : {0, 30, 50, 150}) {
    SCOPED_TRACE(gapMs);
    const QString first = File(QStringLiteral("first-%1.txt").arg(gapMs));
    const QString second = File(QStringLiteral("second-%1.txt").arg(gapMs));
    Launch({first}, 5000);
    // The gap between two launches is what this test is about.
    if (gapMs > 0) QThread::msleep(static_cast<unsigned long>(gapMs));
    Launch({second}, 5000);
    const Outcome outcome = Finish();
    EXPECT_TRUE(outcome.allExitedCleanly) << outcome.errors.toStdString();
    EXPECT_EQ(outcome.windows, 1) << outcome.errors.toStdString();
    QStringList all;
    for (const QStringList& listed : outcome.listed) all += listed;
    all.sort();
    QStringList expected{first, second};
    expected.sort();
    EXPECT_EQ(all, expected) << outcome.errors.toStdString();
  }
}

// main() wires the checks in: with another user holding our lock and
// listening at our socket name, the launch opens its own window with its
// item, and the other user receives nothing.
TEST_F(LaunchTest, WithASquatterTheLaunchOpensItsOwnWindowAndSendsNothing) {
  SKIP_WITHOUT_OTHER_USER(other);
  const std::string run = home_.filePath(QStringLiteral("run")).toStdString();
  ::chmod(run.c_str(), 0755);  // so that the squatter can listen inside
  // The folder must be private to be used at all: the squatter's socket is
  // made while it is open, then the folder is closed again.
  Squatter squatter(SingleInstance::SocketPath(run), SingleInstance::LockPath(run), other->pw_uid,
                    other->pw_gid, other->pw_uid);
  ASSERT_TRUE(squatter.Ready());
  ::chmod(run.c_str(), 0700);
  const QString mine = File(QStringLiteral("mine.txt"));
  Launch({mine}, 1000);
  const Outcome outcome = Finish();
  EXPECT_TRUE(outcome.allExitedCleanly) << outcome.errors.toStdString();
  EXPECT_EQ(outcome.windows, 1) << outcome.errors.toStdString();
  EXPECT_EQ(outcome.listed.front(), QStringList{mine}) << outcome.errors.toStdString();
  EXPECT_TRUE(outcome.errors.contains(QStringLiteral("not a socket of ours")))
      << outcome.errors.toStdString();
  EXPECT_EQ(squatter.End().bytes, 0);
}

// A launch path on a share that hangs (a FUSE daemon that stopped, as a dead
// NAS looks): the window is shown before anything looks the path up.
TEST_F(LaunchTest, AHungShareDoesNotKeepTheWindowFromOpening) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting bindfs needs root";
  if (::access("/dev/fuse", F_OK) != 0) GTEST_SKIP() << "no /dev/fuse on this machine";
  if (std::system("command -v bindfs >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "bindfs is not installed";
  }
  const QString under = home_.filePath(QStringLiteral("under"));
  const QString share = home_.filePath(QStringLiteral("share"));
  QDir().mkpath(under + QStringLiteral("/folder"));
  QDir().mkpath(share);
  QProcess daemon;
  daemon.start(QStringLiteral("bindfs"), {QStringLiteral("-f"), under, share});
  ASSERT_TRUE(daemon.waitForStarted());
  const bool mounted = uitest::WaitUntil(
      [&] { return QFileInfo::exists(share + QStringLiteral("/folder")); }, 10000);
  if (!mounted) {
    daemon.kill();
    daemon.waitForFinished();
    GTEST_SKIP() << "bindfs could not mount a folder";
  }
  const pid_t daemonPid = static_cast<pid_t>(daemon.processId());
  ::kill(daemonPid, SIGSTOP);  // the share stops answering
  const QString item = share + QStringLiteral("/folder/item.txt");
  // The share does hang: a plain look-up of the item does not come back.
  EXPECT_TRUE(uitest::WaitUntil([daemonPid] {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(daemonPid));
    return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") T ");
  }));
  QProcess probe;
  probe.start(QStringLiteral("stat"), {item});
  EXPECT_FALSE(probe.waitForFinished(1000)) << "the stopped share still answered";

  QProcess* app = Launch({item}, 60000);
  QByteArray err;
  const bool shown = uitest::WaitUntil(
      [&] {
        err += app->readAllStandardError();
        return err.contains("quillane: window shown");
      },
      20000);
  app->kill();
  app->waitForFinished(10000);
  probe.kill();
  probe.waitForFinished(10000);
  ::kill(daemonPid, SIGCONT);
  (void)!std::system(
      ("fusermount -u " + share.toStdString() + " 2>/dev/null || umount -l " + share.toStdString())
          .c_str());
  daemon.waitForFinished(10000);
  processes_.clear();
  EXPECT_TRUE(shown) << err.toStdString();
}

}  // namespace
