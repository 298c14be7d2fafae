// The change-log page's address, shared by both change-log windows.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "windows/ChangeLogWindow.h"

namespace {

TEST(ChangeLogAddress, BuiltFromHttpsBasePathAndUuid) {
  struct Row {
    const char* base;
    const char* expected;  // "" when the base is refused
  };
  const Row rows[] = {
      {"https://example.org",
       "https://example.org/app-page/assets/change-log/quillane-change-log.html?U"},
      {"https://example.org/",
       "https://example.org/app-page/assets/change-log/quillane-change-log.html?U"},
      {"https://example.org:8443",
       "https://example.org:8443/app-page/assets/change-log/quillane-change-log.html?U"},
      {"http://example.org", ""},
      {"ftp://example.org", ""},
      {"https://", ""},
      {"example.org", ""},
      {"https://example.org/other", ""},
      {"https://example.org?x=1", ""},
      {"https://user@example.org", ""},
      {"", ""},
  };
  for (const Row& row : rows) {
    const QUrl url = ChangeLogWindow::ChangeLogAddress(QString::fromLatin1(row.base), "U");
    EXPECT_EQ(url.toString(), QString::fromLatin1(row.expected)) << row.base;
  }
}

// An https value in the variable replaces the default with its trailing slash trimmed. An http
// value falls back to the default. The variable's old value, or its absence, is restored
// afterwards.
TEST(ChangeLogAddress, BaseSettingStaysHttps) {
  const QByteArray name = ChangeLogWindow::kBaseEnvironmentVariable;
  const QByteArray saved = qgetenv(name);
  qunsetenv(name);
  EXPECT_EQ(ChangeLogWindow::ChangeLogBase(), QString::fromLatin1(ChangeLogWindow::kDefaultBase));
  EXPECT_TRUE(ChangeLogWindow::ChangeLogBase().startsWith("https://"));
  qputenv(name, "https://mirror.example.net/");
  EXPECT_EQ(ChangeLogWindow::ChangeLogBase(), "https://mirror.example.net");
  qputenv(name, "http://mirror.example.net");
  EXPECT_EQ(ChangeLogWindow::ChangeLogBase(), QString::fromLatin1(ChangeLogWindow::kDefaultBase));
  if (saved.isNull())
    qunsetenv(name);
  else
    qputenv(name, saved);
}

// Two calls must differ, and each must be 36 characters of upper-case hex in 8-4-4-4-12 groups.
TEST(ChangeLogAddress, UuidIsFreshUppercaseText) {
  const QRegularExpression form(
      QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
  const QString a = ChangeLogWindow::GetUUID();
  const QString b = ChangeLogWindow::GetUUID();
  EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
  EXPECT_TRUE(form.match(b).hasMatch()) << b.toStdString();
  EXPECT_NE(a, b);
}

}  // namespace
