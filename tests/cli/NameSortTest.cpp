// The radix sort of a folder's names against a plain sort of the same names:
// folders small and large, names sharing long prefixes (past the sixteen
// bytes of the key), names that are prefixes of others, and every byte value
// but NUL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/NameSort.h"

namespace {

std::vector<std::string> SortedByRadix(const std::vector<std::string>& names) {
  std::vector<CliNameSort::Key> keys;
  for (std::uint32_t i = 0; i < names.size(); ++i) {
    keys.push_back({CliNameSort::KeyAt(names[i], 0), CliNameSort::KeyAt(names[i], 8), i});
  }
  std::vector<CliNameSort::Key> scratch;
  CliNameSort::Sort(keys, scratch, [&](std::uint32_t i) { return std::string_view(names[i]); });
  std::vector<std::string> out;
  for (const CliNameSort::Key& key : keys) out.push_back(names[key.index]);
  return out;
}

TEST(CliNameSort, AgreesWithAPlainSortOfTheBytes) {
  std::mt19937 random(20261213);
  const std::vector<std::string> stems = {
      "",
      "a",
      "IMG_",
      "\xE3\x81\xB2\xE3\x82\x89\xE3\x81\x8C\xE3\x81\xAA \xEF\xBD\xBB",  // 16 bytes
      "Budgetreport backup-2024 final ",                                // past 16 bytes
      "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBB",
      std::string(200, 'x'),  // groups split far down
  };
  for (const std::size_t count : {1u, 2u, 31u, 32u, 33u, 200u, 5000u}) {
    std::set<std::string> unique;  // a folder holds each name once
    while (unique.size() < count) {
      std::string name = stems[random() % stems.size()];
      const std::size_t tail = random() % 6;
      for (std::size_t k = 0; k < tail; ++k) {
        // Mostly a few bytes, so that names share long prefixes; now and
        // then any byte but NUL, high bytes included.
        name += random() % 4 == 0 ? static_cast<char>(1 + random() % 255)
                                  : "ab-_ \xE3\x80"[random() % 7];
      }
      if (!name.empty()) unique.insert(name);
    }
    std::vector<std::string> names(unique.begin(), unique.end());
    std::shuffle(names.begin(), names.end(), random);
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
      return std::string_view(a) < std::string_view(b);  // bytes compared unsigned
    });
    ASSERT_EQ(SortedByRadix(names), expected) << count << " names";
  }
}

}  // namespace
