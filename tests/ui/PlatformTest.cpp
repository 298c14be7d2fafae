// The platform seam's packing of the system version that drawing code
// compares.
#include <gtest/gtest.h>

#include <QString>
#include <cstdint>

#include "platform/Platform.h"

namespace {

struct VersionCase {
  const char* text;
  std::int64_t expected;
};

TEST(SystemVersion, PacksTwoDigitsPerComponent) {
  const VersionCase cases[] = {
      {"14.4.1", 140401},
      {"14.4.1\n", 140401},
      {"10.15.7", 101507},
      {"11.0", 110000},
      {"13", 130000},
      {"26.0.1", 260001},
      {"11", 110000},
      {"10.15", 101500},
      {"10.13.6.1", 101306},
      {"  12.1  ", 120100},
      {"14.4.1 (23E224)", 140401},
      {"100.1.2", 1000102},
      {"07.3.04", 70304},
      {"", 0},
      {"\n", 0},
      {"abc", 0},
      {"12.x", 0},
      {"12..1", 0},
      {"-1.2", 0},
      {"99999999999999999999.1.1", 0},
  };
  for (const VersionCase& c : cases) {
    EXPECT_EQ(Platform::PackVersion(QString::fromUtf8(c.text)), c.expected) << c.text;
  }
}

// A pin never becomes the system's own value, which comes back once it is lifted.
TEST(SystemVersion, PinnedThenRestoredToTheRunningSystems) {
  const std::int64_t running = Platform::PackVersion(Platform::OSVersionText());
  Platform::SetSystemVersion(101500);
  EXPECT_EQ(Platform::SystemVersion(), 101500);
  Platform::SetSystemVersion(std::nullopt);
  EXPECT_EQ(Platform::SystemVersion(), running);
}

}  // namespace
