#include "app/DropTimer.h"

#include "app/App.h"
#include "windows/Window1.h"

DropTimer::DropTimer(QObject* parent) : QTimer(parent) {
  setSingleShot(true);
  setInterval(kPeriodMs);
  connect(this, &QTimer::timeout, this, &DropTimer::Action);
}

void DropTimer::Action() {
  App* app = App::Instance();
  if (!app) return;
  std::vector<std::string> items = std::move(app->DropItems);
  app->DropItems.clear();
  if (Window1* window = Window1::Instance()) window->TakeIn(items);
}
