// A progress bar on standard error: only when it is a terminal, and only once
// the work has run for about a second, so quick runs and pipes stay clean.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace CliProgress {

class Bar {
 public:
  // `enabled` is normally isatty(2).
  explicit Bar(bool enabled);
  ~Bar() { Clear(); }

  // Cheap enough to call for every item: looks at the clock only every few
  // hundred calls. `total` 0 means not known yet (a running count is shown).
  void Update(const char* phase, std::size_t done, std::size_t total) {
    if (enabled_ && (++calls_ & 255) == 0) Poll(phase, done, total);
  }

  // Looks at the clock at every call; for callers that call seldom.
  void Poll(const char* phase, std::size_t done, std::size_t total);

  // Removes the bar from the terminal (before other output to it).
  void Clear();

 private:
  void Draw(const char* phase, std::size_t done, std::size_t total);

  bool enabled_;
  bool shown_ = false;
  unsigned calls_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace CliProgress
