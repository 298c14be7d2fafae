/*
 * Answers the rest of the interface's questions about the desktop: the system version and its
 * packed form, dark appearance and an optional dark palette, menu conventions, held modifier keys,
 * the resource path, revealing a file, raising a window and converting path bytes. Several answers
 * can be pinned by tests. Each pin lives in a function-local static (an optional or a
 * std::function) that the public query checks before asking the system, and setting it to nullopt
 * or an empty function brings back the real answer. Revealing a file first asks the freedesktop
 * file manager over D-Bus, then falls back to a folder-opening process whose outcome arrives later
 * through signals.
 */
#include "platform/Platform.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleFactory>
#include <QSysInfo>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <memory>

// The resources live in a static library, whose unreferenced objects the
// linker drops: registering them by name keeps them in every program.
static void RegisterResources() {
  Q_INIT_RESOURCE(quillane);
}

#include "engine/VolumeNames.h"

namespace Platform {

QString OSVersionText() {
#ifdef Q_OS_MACOS
  QProcess process;
  process.start(QStringLiteral("sw_vers"), {QStringLiteral("-productVersion")});
  // Both a program that cannot start and one still running after five seconds give empty text,
  // which PackVersion turns into 0. The output keeps its trailing newline, and PackVersion trims
  // it.
  if (!process.waitForFinished(5000)) return {};
  return QString::fromUtf8(process.readAllStandardOutput());
#else
  return QSysInfo::productVersion();
#endif
}

namespace {
// A nullopt here means no pin is set. The static is made on first use, so its initialisation never
// depends on the order of static initialisation.
std::optional<std::int64_t>& SystemVersionOverride() {
  static std::optional<std::int64_t> packed;
  return packed;
}
}  // namespace

std::int64_t SystemVersion() {
  // The pin is checked before the cached value, so SetSystemVersion takes effect even after the
  // real version has been read and cached.
  if (SystemVersionOverride()) return *SystemVersionOverride();
  // sw_vers is a process on macOS: asked once, not on every paint.
  static const std::int64_t packed = PackVersion(OSVersionText());
  return packed;
}

bool UsesFlatListStyle() {
  // 110000 is 11.0.0 packed. For example 10.15.7 packs to 101507, which gives false. A bare "12"
  // from QSysInfo packs to 120000, which gives true.
  return SystemVersion() >= 110000;
}

void SetSystemVersion(std::optional<std::int64_t> packed) {
  SystemVersionOverride() = packed;
}

namespace {
std::optional<bool>& PositionKnownOverride() {
  static std::optional<bool> known;
  return known;
}
}  // namespace

bool WindowPositionIsKnown() {
  if (PositionKnownOverride()) return *PositionKnownOverride();
  // Both "wayland" and plugin variants such as "wayland-egl" start with this prefix.
  return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void SetWindowPositionIsKnown(std::optional<bool> known) {
  PositionKnownOverride() = known;
}

std::int64_t PackVersion(const QString& versionText) {
  // Only the text before the first space counts, and it is padded to three parts: "11" becomes
  // 11.0.0. Any fourth part is dropped by mid(0, 3).
  const QString firstWord = versionText.trimmed().section(QLatin1Char(' '), 0, 0);
  QStringList parts = firstWord.split(QLatin1Char('.'));
  if (parts.size() == 1) parts << QStringLiteral("0");
  if (parts.size() == 2) parts << QStringLiteral("0");
  parts = parts.mid(0, 3);
  QString joined;
  for (const QString& part : parts) {
    if (part.isEmpty()) return 0;
    // Digits only: toLongLong would accept a sign or surrounding spaces, and an empty part such as
    // the middle of "14..1" is refused just above.
    for (QChar c : part) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return 0;
    }
    bool ok = false;
    const qint64 value = part.toLongLong(&ok);
    if (!ok) return 0;
    // Each part takes at least two digits: "14.4.1" gives "14", "04" and "01", joined as "140401".
    joined += QString::number(value).rightJustified(2, QLatin1Char('0'));
  }
  // More digits than a 64-bit integer holds is no version either.
  if (joined.size() > 18) return 0;
  return joined.toLongLong();
}

bool IsDarkAppearance() {
  // A window colour darker than mid-grey means the desktop is dark.
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

bool ApplyDarkPaletteIfRequested() {
  // The variable must be exactly "dark"; any other value, or none, leaves the style and palette
  // untouched.
  if (qEnvironmentVariable("QUILLANE_APPEARANCE") != QLatin1String("dark")) return false;
  // Fusion takes its colours from the palette set below.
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
  // All three text roles share one grey when disabled, dimmer than the 0xE8 text of enabled
  // controls.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, QColor(0x7A, 0x7A, 0x7A));
  }
  // Once this palette is set, IsDarkAppearance reports dark, because the window grey 0x32 has
  // lightness 50, below 128.
  QApplication::setPalette(p);
  return true;
}

bool MenuBarIsShared() {
#ifdef Q_OS_MACOS
  return true;
#else
  return false;
#endif
}

bool AboutAndQuitInApplicationMenu() {
#ifdef Q_OS_MACOS
  return true;
#else
  return false;
#endif
}

bool MenusHaveMnemonics() {
#ifdef Q_OS_MACOS
  return false;
#else
  return true;
#endif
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
  // The override is called anew on each query, so a test can change its answer between calls.
  if (KeyboardOverride()) return KeyboardOverride()();
  return QGuiApplication::queryKeyboardModifiers();
}

QString ResourcesFolder() {
  // The comma expression runs RegisterResources exactly once, on the first call, before the path
  // is first handed out.
  static const bool registered = (RegisterResources(), true);
  (void)registered;
  // Built into the binary (resources/quillane.qrc), so that an installed or
  // moved program never depends on a folder beside it.
  return QStringLiteral(":/quillane");
}

namespace {

RevealFunction& RevealOverride() {
  static RevealFunction function;
  return function;
}

QString& FolderOpener() {
  static QString program;
  return program;
}

void RevealForReal(const std::string& path, const RevealFailed& onFailure) {
  const QString qpath = PathToQString(path);
  const QUrl url = QUrl::fromLocalFile(qpath);
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // ShowItems takes a list of URIs and a startup id, and the startup id is passed empty.
  call << QStringList{url.toString(QUrl::FullyEncoded)} << QString();
  // This blocks the calling thread for up to three seconds. An error reply, or no reply in time,
  // falls through to the folder opener.
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
  if (reply.type() == QDBusMessage::ReplyMessage) return;
  // No file manager answers the freedesktop request: open the folder instead.
  // The opener's exit status tells whether anything could open it (a
  // detached launch would hide that).
  const QString program = FolderOpener().isEmpty() ? QStringLiteral("xdg-open") : FolderOpener();
  // Parenting the process to the application object ties its lifetime to the application's. Each
  // signal handler below also deletes it once it is done.
  auto* opener = new QProcess(QCoreApplication::instance());
  opener->setProgram(program);
  // The file's containing folder is opened: "/a/b/c.txt" opens "/a/b".
  opener->setArguments({QFileInfo(qpath).absolutePath()});
  opener->setStandardOutputFile(QProcess::nullDevice());
  opener->setStandardErrorFile(QProcess::nullDevice());
  // The shared flag lets onFailure run at most once, even when both handlers below report a
  // failure for the same process.
  auto reported = std::make_shared<bool>(false);
  auto fail = [onFailure, reported] {
    if (*reported) return;
    *reported = true;
    if (onFailure) onFailure();
  };
  QObject::connect(opener, &QProcess::errorOccurred, opener,
                   [opener, fail](QProcess::ProcessError error) {
                     // This handler reports only a start that failed. A process that started is
                     // judged by its finish.
                     if (error != QProcess::FailedToStart) return;
                     fail();
                     opener->deleteLater();
                   });
  QObject::connect(opener, &QProcess::finished, opener,
                   [opener, fail](int exitCode, QProcess::ExitStatus status) {
                     // A crash or a nonzero exit code counts as nothing having opened the folder.
                     if (status != QProcess::NormalExit || exitCode != 0) fail();
                     opener->deleteLater();
                   });
  opener->start();
}

}  // namespace

void SetRevealFunction(RevealFunction function) {
  RevealOverride() = std::move(function);
}

void SetFolderOpener(const QString& program) {
  FolderOpener() = program;
}

void RevealInFileManager(const std::string& path, RevealFailed onFailure) {
  // An override replaces both the D-Bus request and the folder opener, and receives the callback
  // untouched.
  if (RevealOverride()) {
    RevealOverride()(path, onFailure);
  } else {
    RevealForReal(path, onFailure);
  }
}

void BringToFront(QWidget* window, const QByteArray& activationToken) {
  if (!window) return;
  // Qt's Wayland client hands this token to the compositor with the next
  // activation request; X11 window managers judge by the user's last input.
  if (!activationToken.isEmpty() &&
      QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    qputenv("XDG_ACTIVATION_TOKEN", activationToken);
  }
  const Qt::WindowStates state = window->windowState();
  if (state & Qt::WindowMinimized) {
    // Only the minimized bit is cleared, so a maximized or full-screen window comes back that way.
    window->setWindowState((state & ~Qt::WindowMinimized) | Qt::WindowActive);
  }
  window->show();
  window->raise();
  window->activateWindow();
  if (QWindow* handle = window->windowHandle()) handle->requestActivate();
}

bool CompositionIsChange(const std::string& folder) {
#ifdef Q_OS_MACOS
  // APFS and HFS+ treat the two forms as one name.
  (void)folder;
  return false;
#else
  // Off macOS the answer depends on the volume holding the folder, so it is asked for each folder.
  return VolumeNames::CompositionIsChange(folder);
#endif
}

QString PathToQString(const std::string& path) {
  // QFile's file-name coding is the one Qt's file APIs use, and QStringToPath reverses it.
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string QStringToPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

}  // namespace Platform
