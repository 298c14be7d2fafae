#include "platform/WindowStyling.h"

#include <QMainWindow>
#include <QToolBar>

namespace WindowStyling {

void DisableAutomaticTabbing() {
  // Qt's Cocoa plugin already turns automatic tabbing off for its windows,
  // and other platforms have none, so there is nothing left to do.
}

void ApplyFullHeight(QWidget* window) {
  auto* main = qobject_cast<QMainWindow*>(window);
  if (!main) return;
#ifdef Q_OS_MACOS
  main->setUnifiedTitleAndToolBarOnMac(true);
#else
  // The window manager owns the title bar here. An empty toolbar would only
  // push the content down, and the content layout expects to start at the
  // top of the inner area.
  for (QToolBar* bar : main->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
    if (bar->actions().isEmpty()) bar->hide();
  }
#endif
}

}  // namespace WindowStyling
