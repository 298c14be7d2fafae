// A fast hash of a file name for in-memory tables: eight bytes at a time with
// a multiply and a shift, since names are short and hashed once or twice per
// entry. Never 0 (the top bit is set), so that 0 can mark an empty slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace NameHash {

inline std::uint64_t Of(std::string_view name) {
  constexpr std::uint64_t kMul = 0x9FB21C651E98DF25ull;
  std::uint64_t h = name.size() * kMul;
  const char* p = name.data();
  std::size_t n = name.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * kMul;
    h ^= h >> 29;
  }
  if (n > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, n);
    h = (h ^ word) * kMul;
  }
  h ^= h >> 32;
  h *= kMul;
  h ^= h >> 29;
  return h | (std::uint64_t{1} << 63);
}

}  // namespace NameHash
