// The open-documents request on Linux: wire format, and the hand-over of a
// second launch to the running copy, which acknowledges what it took.
#include <gtest/gtest.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <atomic>
#include <sstream>
#include <thread>

#include "UiTestSupport.h"
#include "app/OpenDocuments.h"
#include "targets/TargetListModel.h"

namespace {

using OpenDocuments::HandOffResult;

// A second launch: the sender runs on its own thread (it blocks while it
// waits), the running copy's server on this one.
class Sender {
 public:
  Sender(std::vector<std::string> paths, QString name, int patienceMs, QByteArray token = {})
      : thread_([this, paths = std::move(paths), name, patienceMs, token] {
          result_ = OpenDocuments::ForwardToRunningInstance(paths, name, patienceMs, token);
          done_ = true;
        }) {}
  ~Sender() {
    if (thread_.joinable()) thread_.join();
  }
  // Runs this thread's event loop until the sender has finished.
  HandOffResult Wait(int timeoutMs = 20000) {
    EXPECT_TRUE(uitest::WaitUntil([this] { return done_.load(); }, timeoutMs));
    thread_.join();
    return result_;
  }

 private:
  HandOffResult result_ = HandOffResult::NoRunningCopy;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

struct Received {
  std::vector<std::string> paths;
  std::vector<QByteArray> activations;
};

std::unique_ptr<OpenDocuments::Server> ServerInto(Received& received) {
  return std::make_unique<OpenDocuments::Server>(
      [&received](const std::string& p) { received.paths.push_back(p); },
      [&received](const QByteArray& token) { received.activations.push_back(token); });
}

class HandOffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    name_ = dir_.filePath(QStringLiteral("test.socket"));
  }
  QTemporaryDir dir_;
  QString name_;
};

TEST(OpenDocuments, EncodesAndDecodesPathBytesAcrossPartialReads) {
  const std::vector<std::string> paths = {"/a/b.txt", "", std::string("/x/\xFF\xFE name", 11),
                                          std::string(300, 'p')};
  const QByteArray wire = OpenDocuments::Encode(paths);
  QByteArray buffer;
  std::vector<std::string> decoded;
  for (qsizetype i = 0; i < wire.size(); i += 7) {
    buffer.append(wire.mid(i, 7));
    for (std::string& p : OpenDocuments::DecodeAvailable(buffer)) decoded.push_back(std::move(p));
  }
  EXPECT_EQ(decoded, paths);
  EXPECT_TRUE(buffer.isEmpty());
}

TEST_F(HandOffTest, NobodyListeningMeansNoRunningCopy) {
  EXPECT_EQ(OpenDocuments::ForwardToRunningInstance({"/nothing"}, name_, 200),
            HandOffResult::NoRunningCopy);
  std::ostringstream err;
  EXPECT_FALSE(OpenDocuments::HandOffToRunningCopy({"/nothing"}, err, name_, 200));
  EXPECT_EQ(err.str(), "") << "a first launch says nothing";
}

TEST_F(HandOffTest, PathsAndTheActivationTokenReachTheRunningCopy) {
  Received received;
  auto server = ServerInto(received);
  ASSERT_TRUE(server->Listen(name_));
  // A second server on the same name must not take it from the live one.
  OpenDocuments::Server second([](const std::string&) {});
  EXPECT_FALSE(second.Listen(name_));

  const std::vector<std::string> paths = {"/tmp/one", "/tmp/two"};
  Sender sender(paths, name_, 3000, "token-1");
  EXPECT_EQ(sender.Wait(), HandOffResult::Delivered);
  // The go-ahead reaches the copy a moment after the sender is done.
  EXPECT_TRUE(uitest::WaitUntil([&] { return !received.activations.empty(); }));
  EXPECT_EQ(received.paths, paths);
  EXPECT_EQ(received.activations, std::vector<QByteArray>{"token-1"});
}

TEST_F(HandOffTest, ALaunchWithoutPathsOnlyAsksTheWindowToComeForward) {
  Received received;
  auto server = ServerInto(received);
  ASSERT_TRUE(server->Listen(name_));
  Sender sender({}, name_, 3000);
  EXPECT_EQ(sender.Wait(), HandOffResult::Delivered);
  EXPECT_TRUE(uitest::WaitUntil([&] { return !received.activations.empty(); }));
  EXPECT_TRUE(received.paths.empty());
  EXPECT_EQ(received.activations.size(), 1u);
}

TEST_F(HandOffTest, ABusyCopyThatReadsSlowlyStillGetsEveryPath) {
  Received received;
  auto server = ServerInto(received);
  ASSERT_TRUE(server->Listen(name_));
  std::vector<std::string> paths;
  for (int i = 0; i < 12000; ++i) {
    paths.push_back("/home/someone/Pictures/holiday/IMG_" + std::to_string(i) +
                    std::string(40, 'x'));
  }
  // The running copy is busy most of the time: 250 ms of every 270 ms, and
  // 600 ms before it reads anything. Each stretch is shorter than the
  // sender's patience, the whole transfer much longer.
  QThread::msleep(600);
  QTimer busy;
  QObject::connect(&busy, &QTimer::timeout, [] { QThread::msleep(250); });
  busy.start(20);
  Sender sender(paths, name_, 1000);
  const HandOffResult result = sender.Wait(60000);
  EXPECT_EQ(result, HandOffResult::Delivered);
  EXPECT_TRUE(uitest::WaitUntil([&] { return !received.activations.empty(); }, 5000));
  busy.stop();
  ASSERT_EQ(received.paths.size(), paths.size());
  EXPECT_EQ(received.paths, paths);
  EXPECT_EQ(received.activations.size(), 1u);
}

TEST_F(HandOffTest, ACopyThatNeverAnswersLeavesTheLaunchToOpenItsOwnWindow) {
  // Accepts the connection (as a hung copy's socket does) but never reads.
  QLocalServer hung;
  ASSERT_TRUE(hung.listen(name_));
  std::ostringstream err;
  std::atomic<bool> done{false};
  bool handedOver = true;
  std::thread launch([&] {
    handedOver = OpenDocuments::HandOffToRunningCopy({"/tmp/a", "/tmp/b"}, err, name_, 300);
    done = true;
  });
  EXPECT_TRUE(uitest::WaitUntil([&] { return done.load(); }, 10000));
  launch.join();
  EXPECT_FALSE(handedOver);
  EXPECT_NE(err.str().find("did not answer in time"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("with the 2 items"), std::string::npos) << err.str();
}

// A sender that gives up leaves nothing behind, wherever it stopped.
TEST_F(HandOffTest, OnlyARequestWithTheSendersGoAheadIsTakenIn) {
  struct Case {
    const char* what;
    bool cutAfterFirstPath;
    char goAhead;  // 0: none
    quint32 lastReply;
    bool taken;
  } cases[] = {
      {"cut off halfway", true, 0, 1, false},
      {"all read, sender gone before the go-ahead", false, 0, 3, false},
      {"all read, go-ahead given", false, '\x01', 3, true},
  };
  for (const Case& c : cases) {
    Received received;
    auto server = ServerInto(received);
    QLocalServer::removeServer(name_);
    ASSERT_TRUE(server->Listen(name_)) << c.what;
    QLocalSocket socket;
    socket.connectToServer(name_);
    ASSERT_TRUE(socket.waitForConnected(1000));
    QByteArray request = OpenDocuments::EncodeRequest({"/tmp/one", "/tmp/two", "/tmp/three"});
    if (c.cutAfterFirstPath) request.truncate(request.indexOf("/tmp/two") - 4);
    socket.write(request);
    socket.flush();
    QByteArray replies;
    quint32 last = 0;
    ASSERT_TRUE(uitest::WaitUntil([&] {
      replies.append(socket.readAll());
      while (replies.size() >= 4) {
        last = qFromBigEndian<quint32>(replies.constData());
        replies.remove(0, 4);
      }
      return last == c.lastReply;
    })) << c.what
        << ": last reply " << last;
    if (c.goAhead) {
      socket.write(QByteArray(1, c.goAhead));
      socket.flush();
    }
    socket.disconnectFromServer();
    // The server lets a request go when its sender disconnects; a taken one
    // has been passed on by then.
    EXPECT_TRUE(uitest::WaitUntil([&] {
      return !server->Receiving() && received.activations.size() == (c.taken ? 1u : 0u);
    })) << c.what;
    EXPECT_EQ(received.paths.size(), c.taken ? 3u : 0u) << c.what;
    EXPECT_EQ(received.activations.size(), c.taken ? 1u : 0u) << c.what;
  }
}

// Nothing is looked up at launch (a hung share must not keep the window from
// opening): a missing item is passed on too, and dropped by the intake.
TEST(OpenDocuments, LaunchArgumentsBecomeAbsolutePathsUnchecked) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  uitest::MakeFile(dir, QStringLiteral("here.txt"));
  const QString saved = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  std::string abs = dir.filePath(QStringLiteral("here.txt")).toStdString();
  std::string folder = dir.path().toStdString() + "/";
  char a0[] = "quillane", a1[] = "here.txt", a2[] = "missing.txt", a3[] = "";
  char* argv[] = {a0, a1, a2, abs.data(), folder.data(), a3};
  const std::vector<std::string> paths = OpenDocuments::PathsFromArguments(6, argv);
  QDir::setCurrent(saved);
  const std::string real = QDir(dir.path()).canonicalPath().toStdString();
  ASSERT_EQ(paths.size(), 4u);
  EXPECT_EQ(QDir(QString::fromStdString(paths[0])).canonicalPath().toStdString(),
            real + "/here.txt");
  EXPECT_EQ(paths[1].substr(paths[1].size() - 12), "/missing.txt");
  EXPECT_EQ(paths[1].front(), '/');
  EXPECT_EQ(paths[2], abs);
  EXPECT_EQ(paths[3], dir.path().toStdString());
}

// The running copy's window, minimized and behind, comes forward with the
// files handed to it.
using HandOffWindowTest = uitest::WindowTest;

TEST_F(HandOffWindowTest, HandedOverFilesBringAMinimizedWindowForward) {
  MainWindow* w = OpenWindow();
  QTemporaryDir socketDir;
  const QString name = socketDir.filePath(QStringLiteral("w.socket"));
  OpenDocuments::Server server([w](const std::string& p) { w->TakeIn({p}); },
                               [w](const QByteArray& token) { Platform::BringToFront(w, token); });
  ASSERT_TRUE(server.Listen(name));
  QWidget other;
  other.show();
  other.activateWindow();
  w->showMinimized();
  ASSERT_TRUE(uitest::WaitUntil([w] { return w->isMinimized(); }));
  uitest::Pump(200);  // a window manager answers the request a moment later
  ASSERT_TRUE(w->isMinimized());

  const QString file = uitest::MakeFile(files_, QStringLiteral("handed.txt"));
  Sender sender({file.toStdString()}, name, 3000);
  EXPECT_EQ(sender.Wait(), HandOffResult::Delivered);
  // The go-ahead reaches the copy a moment after the sender is done.
  EXPECT_TRUE(uitest::WaitUntil([w] { return w->Targets()->rowCount() == 1; }));
  EXPECT_TRUE(uitest::WaitUntil([w] { return !w->isMinimized() && w->isActiveWindow(); }))
      << "minimized " << w->isMinimized() << ", active " << w->isActiveWindow();
}

}  // namespace
