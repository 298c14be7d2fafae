// What every fuzz target shares: a failed property stops the run with a
// message, so that libFuzzer keeps the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void Fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "property failed: %s (%.*s)\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

inline void Check(bool holds, const char* what, std::string_view detail = {}) {
  if (!holds) Fail(what, detail);
}

inline bool HoldsSlashOrNul(std::string_view text) {
  return text.find('/') != std::string_view::npos || text.find('\0') != std::string_view::npos;
}

}  // namespace fuzz
