#include "app/DropTimer.h"

#include <sys/stat.h>

#include <algorithm>

#include "app/App.h"
#include "windows/MainWindow.h"

DropTimer::DropTimer(QObject* parent) : QTimer(parent) {
  setSingleShot(true);
  setInterval(kPeriodMs);
  connect(this, &QTimer::timeout, this, &DropTimer::Action);
}

void DropTimer::Action() {
  App* app = App::Instance();
  if (!app) return;
  // A later launch has connected and is still sending: its paths belong in
  // this batch, which would otherwise be replaced by theirs a moment later.
  if (app->IntakeHeld()) {
    start();
    return;
  }
  std::vector<std::string> items = std::move(app->DropItems);
  app->DropItems.clear();
  // Launch arguments reach this point unchecked, so that a path on a share
  // that hangs never keeps the window from opening; an item that is not
  // there is nothing to open.
  items.erase(std::remove_if(items.begin(), items.end(),
                             [](const std::string& path) {
                               struct stat st {};
                               return ::lstat(path.c_str(), &st) != 0;
                             }),
              items.end());
  // Only missing items: the list keeps what it holds, as for a launch
  // without paths.
  if (items.empty()) return;
  if (MainWindow* window = MainWindow::Instance()) window->TakeIn(items);
}
