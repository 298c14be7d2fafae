// Starts Quillane: the claim on the one instance, the application object,
// its opening, the main window and the event loop. Paths given at launch are
// an open-documents request. When a copy is already running, this launch
// hands its paths to it (or, without paths, only asks it to come forward) and
// exits. Nothing here looks at the paths on disk: the window is up before
// the intake touches them.
#include <unistd.h>

#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <iostream>

#include "app/App.h"
#include "app/CommandLine.h"
#include "app/OpenDocuments.h"
#include "app/Session.h"
#include "app/SingleInstance.h"
#include "l10n/Localized.h"
#include "platform/Platform.h"
#include "sidebar/RuleSidebar.h"
#include "targets/TargetListModel.h"
#include "windows/MainWindow.h"
#include "windows/SettingButton.h"

namespace {

void PrepareWebEngine() {
#ifdef QUILLANE_WEBENGINE
  // The change-log window's web view needs shared OpenGL contexts, and its
  // browser engine refuses to start as root unless its sandbox is off.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (geteuid() == 0) {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--no-sandbox"))
      qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + " --no-sandbox");
  }
#endif
}

// The application's names and icon, as the desktop sees them.
void NameApplication() {
  QCoreApplication::setApplicationName(QStringLiteral("Quillane"));
  QCoreApplication::setApplicationVersion(QStringLiteral(QUILLANE_VERSION));
  // Docks and Wayland compositors match the window to the installed launcher.
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quillane.Quillane"));
  // The window and the about box show the app icon: the desktop's own when
  // installed, else the one built into the program.
  QApplication::setWindowIcon(
      QIcon::fromTheme(QStringLiteral("io.github.quillane.Quillane"),
                       QIcon(Platform::ResourcesFolder() + QStringLiteral("/quillane.svg"))));
  Platform::ApplyDarkPaletteIfRequested();
}

// The first copy takes the paths of later launches from here on.
void ListenForLaterLaunches(SingleInstance::Claim& claim, OpenDocuments::Server& server, App& app) {
  if (claim.role != SingleInstance::Claim::Role::First || claim.listenFd < 0) return;
  if (server.Listen(claim.listenFd)) {
    app.SetIntakeHold([&server] { return server.Receiving(); });
  } else {
    std::cerr << "quillane: cannot listen for later launches\n";
  }
}

// Start-up checks (CI): quit by itself after QUILLANE_SMOKE_QUIT_MS.
void QuitBySelfWhenAsked(MainWindow& window) {
  bool ok = false;
  const int quitMs = qEnvironmentVariableIntValue("QUILLANE_SMOKE_QUIT_MS", &ok);
  if (!ok || quitMs < 0) return;
  QTimer::singleShot(quitMs, &window, [&window] {
    // Start-up checks of an installed copy see whether its gear was drawn,
    // and those of the hand-over which items the one window holds.
    const bool dark = Platform::IsDarkAppearance();
    std::fprintf(stderr, "quillane: gear picture %s\n",
                 SettingButton::Picture(dark, 1.0).isNull() ? "missing" : "drawn");
    const TargetListModel* targets = window.Targets();
    for (int row = 0; row < targets->rowCount(); ++row) {
      std::fprintf(stderr, "quillane: listed %s\n", targets->Entry(row).path.c_str());
    }
    window.close();
  });
  // The notice on quit closes by itself, so that an unattended start ends.
  App::SetQuitNotice([](const QString& text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Quillane"), text, QMessageBox::Ok);
    QTimer::singleShot(300, &box, &QMessageBox::accept);
    box.exec();
    std::fprintf(stderr, "quillane: notice shown on quit\n");
  });
}

// Screenshots: grab the window into QUILLANE_GRAB, then quit.
void GrabWhenAsked(MainWindow& window) {
  const QString grabTo = qEnvironmentVariable("QUILLANE_GRAB");
  if (grabTo.isEmpty()) return;
  QTimer::singleShot(1000, &window, [&window, grabTo] {
    bool hasRule = false;
    const int rule = qEnvironmentVariableIntValue("QUILLANE_GRAB_RULE", &hasRule);
    if (hasRule) window.ListBox1->SelectRow(rule);
    window.grab().save(grabTo);
    window.close();
  });
}

}  // namespace

int main(int argc, char** argv) {
  // --help and --version need no display, so they are answered before Qt starts.
  if (const auto status = CommandLine::AnswerAndExit(argc, argv)) return *status;
  // Without a display Qt would abort with its own message; one line instead.
  if (!Session::HasDisplay(argc, argv)) {
    std::fputs(Session::kNoDisplayMessage, stderr);
    return 1;
  }
  // Who owns the window is settled first, in milliseconds and before any
  // window or display exists, so that launches a moment apart never both
  // build one. A later launch is connected to the first from here on.
  SingleInstance::Claim claim = SingleInstance::ClaimInstance();
  if (claim.role == SingleInstance::Claim::Role::Alone ||
      (claim.role == SingleInstance::Claim::Role::First && claim.listenFd < 0)) {
    std::cerr << "quillane: " << claim.why << "; later launches will open windows of their own\n";
  }
  // High-resolution screens are supported by Qt 6 as it stands; the dark
  // appearance is read from the palette whenever something is painted.
  PrepareWebEngine();
  App app(argc, argv);
  // A logout or `timeout` ends the program as its Quit command does, so that
  // the settings are saved.
  Session::QuitSignals quitSignals([] {
    QApplication::closeAllWindows();
    QCoreApplication::quit();
  });
  NameApplication();

  // Qt has taken its own options out of argv by now.
  const std::vector<std::string> launchPaths = OpenDocuments::PathsFromArguments(argc, argv);
  if (claim.role == SingleInstance::Claim::Role::Later) {
    const OpenDocuments::HandOffResult handOff =
        OpenDocuments::ForwardOver(claim.peerFd, launchPaths);
    claim.peerFd = -1;  // the socket closed it
    if (OpenDocuments::Delivered(handOff, launchPaths.size(), std::cerr)) return 0;
  }

  L10n::SetActiveLanguage(L10n::ChooseLanguage(L10n::PreferredFromEnvironment()));
  App::LoadQtTranslation(L10n::ActiveLanguage());
  App::InstallAlertHook();

  app.Opening();
  MainWindow window;
  QObject::connect(&window, &MainWindow::closed, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  window.show();
  // Start-up checks see that the window came before anything touched the
  // launch paths (which may sit on a share that hangs).
  if (qEnvironmentVariableIsSet("QUILLANE_SMOKE_QUIT_MS")) {
    std::fprintf(stderr, "quillane: window shown\n");
  }

  OpenDocuments::Server server(
      [&app](const std::string& path) { app.DocumentOpened(path); },
      [&window](const QByteArray& token) { Platform::BringToFront(&window, token); });
  ListenForLaterLaunches(claim, server, app);
  // Taken in by the event loop, after the window has been shown.
  for (const std::string& path : launchPaths) app.DocumentOpened(path);

  QuitBySelfWhenAsked(window);
  GrabWhenAsked(window);
  return app.exec();
}
