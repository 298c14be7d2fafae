#include "engine/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace Utf8 {

namespace {

// A state machine over the bytes, one table row per byte. Row b holds, for
// every state s, the state after b, in six bits at 6 * s, as a shift count:
// one step is a load that does not wait for the state, and a shift. Without a
// branch per character, names mixing scripts check in half the time.
enum : unsigned {
  kError,
  kAccept,
  kOneMore,
  kTwoMore,
  kThreeMore,
  kAfterE0,
  kAfterED,
  kAfterF0,
  kAfterF4
};

constexpr unsigned NextState(unsigned state, unsigned b) {
  const bool continuation = b >= 0x80 && b <= 0xBF;
  switch (state) {
    case kAccept:
      if (b < 0x80) return kAccept;
      if (b >= 0xC2 && b <= 0xDF) return kOneMore;
      if (b == 0xE0) return kAfterE0;  // no overlongs: A0..BF follows
      if (b == 0xED) return kAfterED;  // no surrogates: 80..9F follows
      if (b >= 0xE1 && b <= 0xEF) return kTwoMore;
      if (b == 0xF0) return kAfterF0;  // no overlongs: 90..BF follows
      if (b == 0xF4) return kAfterF4;  // at most U+10FFFF: 80..8F follows
      if (b >= 0xF1 && b <= 0xF3) return kThreeMore;
      return kError;
    case kOneMore:
      return continuation ? kAccept : kError;
    case kTwoMore:
      return continuation ? kOneMore : kError;
    case kThreeMore:
      return continuation ? kTwoMore : kError;
    case kAfterE0:
      return b >= 0xA0 && b <= 0xBF ? kOneMore : kError;
    case kAfterED:
      return b >= 0x80 && b <= 0x9F ? kOneMore : kError;
    case kAfterF0:
      return b >= 0x90 && b <= 0xBF ? kTwoMore : kError;
    case kAfterF4:
      return b >= 0x80 && b <= 0x8F ? kTwoMore : kError;
    default:
      return kError;
  }
}

struct StateRows {
  std::uint64_t row[256];
};

constexpr StateRows MakeStateRows() {
  StateRows rows{};
  for (unsigned b = 0; b < 256; ++b) {
    for (unsigned s = kError; s <= kAfterF4; ++s) {
      rows.row[b] |= static_cast<std::uint64_t>(NextState(s, b) * 6) << (s * 6);
    }
  }
  return rows;
}

constexpr StateRows kStateRows = MakeStateRows();

}  // namespace

bool IsValid(std::string_view text) {
  const unsigned char* s = Bytes(text);
  const std::size_t n = text.size();
  // Names are mostly ASCII at the start: skip eight such bytes at a time.
  std::size_t i = SkipAscii(s, n, 0);
  std::uint64_t state = kAccept * 6;
  for (; i < n; ++i) state = (kStateRows.row[s[i]] >> state) & 63;
  return state == kAccept * 6;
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
