// Whether the program finds a display to open its window on, from the
// platform asked for and the environment.
#include <gtest/gtest.h>

#include <QDir>
#include <QLocalServer>
#include <QMap>
#include <QTemporaryDir>

#include "app/Session.h"

namespace {

TEST(Session, DisplayFoundFromPlatformAndEnvironment) {
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  // A Wayland compositor's socket in the runtime folder.
  QLocalServer compositor;
  ASSERT_TRUE(compositor.listen(runtime.filePath(QStringLiteral("wayland-1"))));

  struct Row {
    const char* platform;
    QMap<QString, QString> env;
    bool found;
  };
  const QString dir = runtime.path();
  const Row rows[] = {
      {"", {}, false},
      {"", {{"DISPLAY", ":0"}}, true},
      {"", {{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", dir}}, true},
      {"", {{"WAYLAND_DISPLAY", "wayland-9"}, {"XDG_RUNTIME_DIR", dir}}, false},
      {"", {{"WAYLAND_DISPLAY", "wayland-1"}}, false},  // no runtime folder to look in
      {"", {{"WAYLAND_DISPLAY", runtime.filePath("wayland-1")}}, true},  // a full path
      {"", {{"XDG_RUNTIME_DIR", dir}}, false},                           // no wayland-0 there
      {"xcb", {{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", dir}}, false},
      {"xcb", {{"DISPLAY", ":1"}}, true},
      {"wayland", {{"DISPLAY", ":1"}}, false},
      {"wayland;xcb", {{"DISPLAY", ":1"}}, true},
      {"wayland-egl", {{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", dir}}, true},
      {"offscreen", {}, true},
      {"minimal", {}, true},
      {"vnc:size=800x600", {}, true},
  };
  for (const Row& row : rows) {
    const bool found = Session::HasDisplay(
        QString::fromLatin1(row.platform),
        [&row](const char* name) { return row.env.value(QString::fromLatin1(name)); });
    EXPECT_EQ(found, row.found) << "platform '" << row.platform << "' with "
                                << QStringList(row.env.keys()).join(',').toStdString();
  }
}

}  // namespace
