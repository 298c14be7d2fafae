// Sorting a folder's names into byte order by radix rather than by
// comparison: a comparison sort of 100,000 names mispredicts a branch on
// nearly every comparison, and that was a tenth of a large folder's time.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace CliNameSort {

// Eight bytes from `from` on, big-endian, so that comparing keys compares
// the bytes (names hold no NUL, so zero padding orders a short name before
// its extensions).
inline std::uint64_t KeyAt(std::string_view name, std::size_t from) {
  std::uint64_t key = 0;
  for (std::size_t i = from; i < from + 8; ++i) {
    key = (key << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
  }
  return key;
}

// A name, by its number, with sixteen of its bytes.
struct Key {
  std::uint64_t k0, k1;
  std::uint32_t index;
};

namespace Detail {

constexpr std::size_t kSmall = 32;  // fewer keys than this are sorted by comparison

// Keys whose names agree on their first `depth` bytes, sorted by the byte at
// `depth` first (most significant first): each pass splits them into up to
// 256 groups, and only groups of many names are split further.
template <typename NameOf>
void SortFrom(std::span<Key> keys, std::vector<Key>& scratch, const NameOf& nameOf,
              std::size_t depth) {
  auto less = [&](const Key& a, const Key& b) {
    if (a.k0 != b.k0) return a.k0 < b.k0;
    if (a.k1 != b.k1) return a.k1 < b.k1;
    // Past the key's bytes and the ones all of them share.
    const std::size_t from = std::max<std::size_t>(depth, 16);
    const std::string_view na = nameOf(a.index);
    const std::string_view nb = nameOf(b.index);
    return na.substr(std::min(na.size(), from)) < nb.substr(std::min(nb.size(), from));
  };
  // The byte at `depth`, 0 past the end; the first sixteen from the key.
  auto byteAt = [&](const Key& key) -> unsigned {
    if (depth < 8) return static_cast<unsigned>(key.k0 >> (56 - 8 * depth)) & 0xFF;
    if (depth < 16) return static_cast<unsigned>(key.k1 >> (56 - 8 * (depth - 8))) & 0xFF;
    const std::string_view name = nameOf(key.index);
    return depth < name.size() ? static_cast<unsigned char>(name[depth]) : 0u;
  };
  const std::size_t n = keys.size();
  std::array<std::uint32_t, 256> count;
  while (true) {
    if (n < kSmall) {
      std::sort(keys.begin(), keys.end(), less);
      return;
    }
    count.fill(0);
    for (const Key& key : keys) ++count[byteAt(key)];
    // 0: the names that end here; equal names (never two in one folder) would
    // end together, so they need no further order.
    if (count[0] == n) return;
    if (count[byteAt(keys[0])] != n) break;
    ++depth;  // every name has the same byte here
  }
  // Each group's start, then, once every key is in place, its end.
  std::uint32_t sum = 0;
  for (std::uint32_t& c : count) {
    const std::uint32_t size = c;
    c = sum;
    sum += size;
  }
  scratch.resize(std::max(scratch.size(), n));
  for (const Key& key : keys) scratch[count[byteAt(key)]++] = key;
  std::copy(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(n), keys.begin());
  for (int b = 1; b < 256; ++b) {
    const std::uint32_t begin = count[b - 1];
    if (count[b] - begin > 1) {
      SortFrom(keys.subspan(begin, count[b] - begin), scratch, nameOf, depth + 1);
    }
  }
}

}  // namespace Detail

// Sorts `keys`, made with KeyAt(name, 0) and KeyAt(name, 8), into the byte
// order of their names, nameOf(index).
template <typename NameOf>
void Sort(std::vector<Key>& keys, std::vector<Key>& scratch, const NameOf& nameOf) {
  Detail::SortFrom(std::span<Key>(keys), scratch, nameOf, 0);
}

}  // namespace CliNameSort
