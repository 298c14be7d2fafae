// The open-documents request on Linux: wire format and hand-over to the
// running instance.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "UiTestSupport.h"
#include "app/OpenDocuments.h"

namespace {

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

TEST(OpenDocuments, ASecondLaunchHandsItsPathsToTheRunningInstance) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString name = dir.filePath(QStringLiteral("test.socket"));
  EXPECT_FALSE(OpenDocuments::ForwardToRunningInstance({"/nothing"}, name));

  std::vector<std::string> received;
  OpenDocuments::Server server([&](const std::string& p) { received.push_back(p); });
  ASSERT_TRUE(server.Listen(name));
  // A second server on the same name must not take it from the live one.
  OpenDocuments::Server second([](const std::string&) {});
  EXPECT_FALSE(second.Listen(name));

  const std::vector<std::string> paths = {"/tmp/one", "/tmp/two"};
  bool forwarded = false;
  QTimer::singleShot(0, [&] { forwarded = OpenDocuments::ForwardToRunningInstance(paths, name); });
  ASSERT_TRUE(uitest::WaitUntil([&] { return received.size() == 2; }));
  EXPECT_TRUE(forwarded);
  EXPECT_EQ(received, paths);
}

TEST(OpenDocuments, LaunchArgumentsBecomeAbsolutePathsOfExistingItems) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  uitest::MakeFile(dir, QStringLiteral("here.txt"));
  const QString saved = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  std::string abs = dir.filePath(QStringLiteral("here.txt")).toStdString();
  std::string folder = dir.path().toStdString() + "/";
  char a0[] = "quillane", a1[] = "here.txt", a2[] = "missing.txt";
  char* argv[] = {a0, a1, a2, abs.data(), folder.data()};
  const std::vector<std::string> paths = OpenDocuments::PathsFromArguments(5, argv);
  QDir::setCurrent(saved);
  const std::string real = QDir(dir.path()).canonicalPath().toStdString();
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(QDir(QString::fromStdString(paths[0])).canonicalPath().toStdString(),
            real + "/here.txt");
  EXPECT_EQ(paths[1], abs);
  EXPECT_EQ(paths[2], dir.path().toStdString());
}

}  // namespace
