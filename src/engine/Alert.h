// The one place regular-expression alerts go through. The desktop app points
// the hook at a modal message box; tests capture it; the default prints to stderr.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Alert {

using Hook = std::function<void(const std::string& text)>;

// Installs `hook` and returns the previous one. An empty hook restores the default.
Hook SetHook(Hook hook);

void Show(const std::string& text);

}  // namespace Alert
