#include "platform/Platform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleFactory>
#include <QSysInfo>
#include <QUrl>

#ifdef Q_OS_MACOS
#include <QProcess>
#endif

#include "engine/VolumeNames.h"

namespace Platform {

QString OSVersionText() {
#ifdef Q_OS_MACOS
  QProcess process;
  process.start(QStringLiteral("sw_vers"), {QStringLiteral("-productVersion")});
  if (!process.waitForFinished(5000)) return {};
  return QString::fromUtf8(process.readAllStandardOutput());
#else
  return QSysInfo::productVersion();
#endif
}

bool IsDarkAppearance() {
  // A window colour darker than mid-grey means the desktop is dark.
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

bool ApplyDarkPaletteIfRequested() {
  if (qEnvironmentVariable("QUILLANE_APPEARANCE") != QLatin1String("dark")) return false;
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QPalette p;
  // Base is lighter than the list stripes so check boxes stand out on them.
  const QColor window(0x32, 0x32, 0x32), base(0x3A, 0x3A, 0x3A), text(0xE8, 0xE8, 0xE8);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, QColor(0x4A, 0x4A, 0x4A));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Highlight, QColor(0x0A, 0x5F, 0xC8));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
  p.setColor(QPalette::Light, QColor(0x5A, 0x5A, 0x5A));
  p.setColor(QPalette::Midlight, QColor(0x48, 0x48, 0x48));
  p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x30));
  p.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
  p.setColor(QPalette::Shadow, Qt::black);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, QColor(0x7A, 0x7A, 0x7A));
  }
  QApplication::setPalette(p);
  return true;
}

namespace {
std::function<Qt::KeyboardModifiers()>& KeyboardOverride() {
  static std::function<Qt::KeyboardModifiers()> function;
  return function;
}
}  // namespace

void SetKeyboardStateFunction(std::function<Qt::KeyboardModifiers()> function) {
  KeyboardOverride() = std::move(function);
}

Qt::KeyboardModifiers KeyboardState() {
  if (KeyboardOverride()) return KeyboardOverride()();
  return QGuiApplication::queryKeyboardModifiers();
}

QString AppDataFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString ResourcesFolder() {
  const QString exeDir = QCoreApplication::applicationDirPath();
  // The macOS bundle layout first, then an installed tree, then the source
  // tree the program was built from (running from a build directory).
  const QStringList candidates = {
      QDir::cleanPath(exeDir + QStringLiteral("/../Resources")),
      QDir::cleanPath(exeDir + QStringLiteral("/../share/quillane")),
      QStringLiteral(QUILLANE_SOURCE_RESOURCES),
  };
  for (const QString& dir : candidates) {
    if (QFileInfo::exists(dir + QStringLiteral("/Setting.pdf"))) return dir;
  }
  return candidates.front();
}

namespace {

RevealFunction& RevealOverride() {
  static RevealFunction function;
  return function;
}

void RevealForReal(const std::string& path) {
  const QString qpath = PathToQString(path);
  const QUrl url = QUrl::fromLocalFile(qpath);
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{url.toString(QUrl::FullyEncoded)} << QString();
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
  if (reply.type() == QDBusMessage::ReplyMessage) return;
  // No file manager answers the freedesktop request: open the folder instead.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(qpath).absolutePath()));
}

}  // namespace

void SetRevealFunction(RevealFunction function) {
  RevealOverride() = std::move(function);
}

void RevealInFileManager(const std::string& path) {
  if (RevealOverride()) {
    RevealOverride()(path);
  } else {
    RevealForReal(path);
  }
}

QIcon WorkspaceIcon(const std::string& path) {
  static QFileIconProvider provider;
  const QFileInfo info(PathToQString(path));
  QIcon icon = provider.icon(info);
  if (icon.isNull() || icon.pixmap(16).isNull()) {
    // Without an icon theme (offscreen, minimal desktops) use the style's.
    if (QApplication::style()) {
      icon = QApplication::style()->standardIcon(info.isDir() ? QStyle::SP_DirIcon
                                                              : QStyle::SP_FileIcon);
    }
  }
  return icon;
}

bool CompositionIsChange(const std::string& folder) {
#ifdef Q_OS_MACOS
  // APFS and HFS+ treat the two forms as one name.
  (void)folder;
  return false;
#else
  return VolumeNames::CompositionIsChange(folder);
#endif
}

QString PathToQString(const std::string& path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string QStringToPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

}  // namespace Platform
