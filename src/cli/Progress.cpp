/*
 * Draws a one-line bar on descriptor 2. Poll shows nothing until kDelay has passed since
 * construction, then redraws at most once per kInterval. Draw starts each line with a carriage
 * return and ends it with an erase-to-end escape, so each drawing overwrites the last. Clear
 * erases the line only if one was drawn.
 */
#include "cli/Progress.h"

#include <unistd.h>

#include <cstdio>

namespace CliProgress {
namespace {
constexpr auto kDelay = std::chrono::milliseconds(1000);
constexpr auto kInterval = std::chrono::milliseconds(100);
constexpr int kWidth = 30;

void WriteAll(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(2, text.data() + done, text.size() - done);
    // An error or a zero-byte write ends the loop, and the rest of the line is dropped.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}
}  // namespace

Bar::Bar(bool enabled) : enabled_(enabled), start_(std::chrono::steady_clock::now()) {}

void Bar::Poll(const char* phase, std::size_t done, std::size_t total) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - start_ < kDelay || (shown_ && now - lastDraw_ < kInterval)) return;
  lastDraw_ = now;
  Draw(phase, done, total);
}

void Bar::Draw(const char* phase, std::size_t done, std::size_t total) {
  char line[160];
  if (total == 0) {
    std::snprintf(line, sizeof line, "\r%s %zu\x1b[K", phase, done);
  } else {
    const int filled = static_cast<int>(done * kWidth / total);
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '-';
    bar[kWidth] = '\0';
    std::snprintf(line, sizeof line, "\r%s [%s] %zu/%zu\x1b[K", phase, bar, done, total);
  }
  WriteAll(line);
  shown_ = true;
}

void Bar::Clear() {
  if (!shown_) return;
  WriteAll("\r\x1b[K");
  shown_ = false;
}

}  // namespace CliProgress
