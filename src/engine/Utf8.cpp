#include "engine/Utf8.h"

#include <algorithm>
#include <iterator>

namespace Utf8 {

bool IsValid(std::string_view text) {
  const unsigned char* s = Bytes(text);
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // Names are mostly ASCII: skip eight such bytes at a time.
    i = SkipAscii(s, n, i);
    if (i >= n) break;
    const std::size_t length = WellFormedLength(s, n, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

void Append(std::string& out, char32_t cp) {
  char buffer[4];
  out.append(buffer, EncodeTo(buffer, cp));
}

std::string Encode(char32_t cp) {
  std::string out;
  Append(out, cp);
  return out;
}

std::size_t ByteOffsetOfChar(std::string_view text, std::int64_t chars) {
  std::size_t pos = 0;
  for (std::int64_t k = 0; k < chars && pos < text.size(); ++k) Next(text, pos);
  return pos;
}

std::string Readable(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() + 8);
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t length = WellFormedLength(Bytes(bytes), bytes.size(), i);
    if (length != 0) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      const auto c = static_cast<unsigned char>(bytes[i]);
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      ++i;
    }
  }
  return out;
}

// ---- CodePointSet -----------------------------------------------------------

namespace {

unsigned LeadByte(char32_t cp) {
  if (cp < 0x80) return cp;
  if (cp < 0x800) return 0xC0 | (cp >> 6);
  if (cp < 0x10000) return 0xE0 | (cp >> 12);
  return 0xF0 | (cp >> 18);
}

}  // namespace

bool CodePointSet::ContainsAstral(char32_t cp) const {
  if (cp > 0x10FFFF || !astralBlocks_[cp >> 12]) return false;
  auto it = std::upper_bound(astral_.begin(), astral_.end(), std::make_pair(cp, char32_t(-1)));
  return it != astral_.begin() && std::prev(it)->second >= cp;
}

void CodePointSet::AddRange(char32_t lo, char32_t hi) {
  hi = std::min<char32_t>(hi, 0x10FFFF);
  for (char32_t cp = lo; cp <= hi && cp < 0x10000; ++cp) {
    bmp_[cp >> 6] |= std::uint64_t{1} << (cp & 63);
    lead_[LeadByte(cp)] = true;
    if (cp < 0x80) hasAscii_ = true;
  }
  if (hi >= 0x10000) {
    const char32_t from = std::max<char32_t>(lo, 0x10000);
    astral_.emplace_back(from, hi);
    for (char32_t block = from >> 12; block <= hi >> 12; ++block) astralBlocks_[block] = true;
    for (unsigned l = LeadByte(from); l <= LeadByte(hi); ++l) lead_[l] = true;
  }
}

void CodePointSet::Seal() {
  // Sorted and without overlaps, so that the range starting last at or below
  // a code point is the only one that can hold it.
  std::sort(astral_.begin(), astral_.end());
  std::vector<std::pair<char32_t, char32_t>> merged;
  for (const auto& range : astral_) {
    if (!merged.empty() && range.first <= merged.back().second + 1) {
      merged.back().second = std::max(merged.back().second, range.second);
    } else {
      merged.push_back(range);
    }
  }
  astral_ = std::move(merged);
  leadCount_ = 0;
  for (int b = 0x80; b < 0x100; ++b) {
    if (lead_[b] && leadCount_ < kMaxSearchedLeads) leadBytes_[leadCount_] = b;
    if (lead_[b]) ++leadCount_;
  }
}

}  // namespace Utf8
