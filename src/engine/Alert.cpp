/*
 * Sends alert text to a hook that callers can swap at any time under a mutex, and writes it to
 * standard error when no hook is set.
 */
#include "engine/Alert.h"

#include <iostream>
#include <mutex>

namespace Alert {
namespace {
std::mutex& HookMutex() {
  static std::mutex m;
  return m;
}
Hook& CurrentHook() {
  static Hook hook;
  return hook;
}
}  // namespace

Hook SetHook(Hook hook) {
  std::lock_guard<std::mutex> lock(HookMutex());
  Hook previous = std::move(CurrentHook());
  CurrentHook() = std::move(hook);
  return previous;
}

void Show(const std::string& text) {
  Hook hook;
  {
    std::lock_guard<std::mutex> lock(HookMutex());
    // The hook is copied and called outside the lock, so a hook that calls SetHook or Show does
    // not deadlock.
    hook = CurrentHook();
  }
  if (hook) {
    hook(text);
  } else {
    std::cerr << text << std::endl;
  }
}

}  // namespace Alert
