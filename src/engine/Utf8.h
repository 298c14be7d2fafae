// The engine's one UTF-8 reader: decoding, eight-bytes-at-a-time scanning of
// ASCII, and a set of code points that can tell quickly whether a text may
// hold one of its members. Names on Linux are arbitrary bytes, so everything
// that decodes must first know whether it may: each decoder below says what
// it needs of the bytes.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Utf8 {

// ---- Bytes ------------------------------------------------------------------

inline const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

inline bool IsContinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// How many bytes the decoders read for a sequence that starts with `lead`: 1
// for ASCII, 2 for C0..DF and also for a stray continuation byte (read as a
// two-byte lead), 3 for E0..EF, 4 for F0..FF.
inline constexpr std::size_t SequenceLength(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// ---- Eight bytes at a time --------------------------------------------------
// A word holds eight bytes in memory order; the tests below flag a byte by its
// high bit (kHighBits). Where a test flags bytes, the lowest flagged byte is
// exact and higher ones may be flagged too much (borrows), never too little.

inline constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

inline std::uint64_t Word(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// True when the eight bytes at `p` are all ASCII.
inline bool AsciiWord(const unsigned char* p) {
  return (Word(p) & kHighBits) == 0;
}

// The bytes of `word` equal to `b`.
inline std::uint64_t BytesEqual(std::uint64_t word, unsigned char b) {
  const std::uint64_t x = word ^ (kEveryByte * b);
  return (x - kEveryByte) & ~x & kHighBits;
}

// The bytes of `word` below `b` (at most 0x80).
inline std::uint64_t BytesBelow(std::uint64_t word, unsigned char b) {
  return (word - kEveryByte * b) & ~word & kHighBits;
}

// Offset of the lowest flagged byte of a non-zero result of the tests above.
inline std::size_t FirstFlagged(std::uint64_t flags) {
  static_assert(std::endian::native == std::endian::little, "bytes are found by ctz");
  return static_cast<std::size_t>(std::countr_zero(flags)) >> 3;
}

// From `i` (at most n), past every run of eight ASCII bytes: the first offset
// from which fewer than eight bytes remain or the next eight are not all ASCII.
inline std::size_t SkipAscii(const unsigned char* s, std::size_t n, std::size_t i) {
  while (n - i >= 8 && AsciiWord(s + i)) i += 8;
  return i;
}

// True when every byte is below 0x80.
inline bool IsAscii(std::string_view text) {
  const unsigned char* s = Bytes(text);
  const std::size_t n = text.size();
  std::size_t i = SkipAscii(s, n, 0);
  if (n - i >= 8) return false;
  for (; i < n; ++i) {
    if (s[i] >= 0x80) return false;
  }
  return true;
}

// ---- Decoding ---------------------------------------------------------------

// A character: its code point and the number of bytes it takes.
struct Char {
  char32_t cp;
  std::size_t length;
};

// The decoder behind Decode and DecodeAny: the character that starts at `s`,
// of which `left` bytes are there to read. With `kBounded` it reads none of
// them past `left` and gives length 0 for a sequence that `left` cuts short.
// The value is exact for valid UTF-8 and meaningless for other bytes.
template <bool kBounded>
inline Char DecodeBytes(const unsigned char* s, std::size_t left) {
  const unsigned char c = s[0];
  if (c < 0x80) return {c, 1};
  if (c < 0xE0) {
    if (kBounded && left < 2) return {0, 0};
    return {(static_cast<char32_t>(c & 0x1F) << 6) | (s[1] & 0x3F), 2};
  }
  if (c < 0xF0) {
    if (kBounded && left < 3) return {0, 0};
    return {(static_cast<char32_t>(c & 0x0F) << 12) | (static_cast<char32_t>(s[1] & 0x3F) << 6) |
                (s[2] & 0x3F),
            3};
  }
  if (kBounded && left < 4) return {0, 0};
  return {(static_cast<char32_t>(c & 0x07) << 18) | (static_cast<char32_t>(s[1] & 0x3F) << 12) |
              (static_cast<char32_t>(s[2] & 0x3F) << 6) | (s[3] & 0x3F),
          4};
}

// The character at `pos` of a valid UTF-8 text. No checks: on other bytes the
// value is meaningless and SequenceLength(text[pos]) bytes are read.
inline Char Decode(std::string_view text, std::size_t pos) {
  return DecodeBytes<false>(Bytes(text) + pos, text.size() - pos);
}

// Decodes the code point at `pos` and advances `pos` past it. The text must be
// valid UTF-8 (callers check IsValid first).
inline char32_t Next(std::string_view text, std::size_t& pos) {
  const Char c = Decode(text, pos);
  pos += c.length;
  return c.cp;
}

// Decode for any bytes: never reads outside the text, and gives length 0 when
// the text ends inside the sequence. Exact for valid UTF-8.
inline Char DecodeAny(std::string_view text, std::size_t pos) {
  return DecodeBytes<true>(Bytes(text) + pos, text.size() - pos);
}

// The length of the well-formed sequence at `i` of the n bytes at `s` (the
// Unicode standard's table 3-7: no overlongs, no surrogates, nothing above
// U+10FFFF), or 0 when the bytes there do not form one. The second byte's
// range depends on the first, which rules all of those out without decoding.
inline std::size_t WellFormedLength(const unsigned char* s, std::size_t n, std::size_t i) {
  const unsigned char c = s[i];
  if (c < 0x80) return 1;
  if (c < 0xC2) return 0;
  if (c < 0xE0) return n - i >= 2 && IsContinuation(s[i + 1]) ? 2 : 0;
  if (c < 0xF0) {
    if (n - i < 3) return 0;
    const unsigned char b1 = s[i + 1];
    const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
    return b1 >= lo && b1 <= hi && IsContinuation(s[i + 2]) ? 3 : 0;
  }
  if (c > 0xF4 || n - i < 4) return 0;
  const unsigned char b1 = s[i + 1];
  const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
  const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
  return b1 >= lo && b1 <= hi && IsContinuation(s[i + 2]) && IsContinuation(s[i + 3]) ? 4 : 0;
}

// Decode for any bytes that also checks them: length 0 when the bytes at `pos`
// are not a well-formed character.
inline Char DecodeChecked(std::string_view text, std::size_t pos) {
  if (WellFormedLength(Bytes(text), text.size(), pos) == 0) return {0, 0};
  return Decode(text, pos);
}

// True when `text` is well-formed UTF-8 (no overlongs, no surrogates, <= U+10FFFF).
bool IsValid(std::string_view text);

// Decodes the code point that ends just before `pos` (> 0) and moves `pos`
// back to its first byte. The text must be valid UTF-8.
inline char32_t Prev(std::string_view text, std::size_t& pos) {
  std::size_t start = pos - 1;
  while (start > 0 && IsContinuation(static_cast<unsigned char>(text[start]))) --start;
  pos = start;
  return Decode(text, start).cp;
}

// ---- Encoding ---------------------------------------------------------------

// Writes the UTF-8 form of `cp` (at most four bytes) at `p` and returns the end.
inline char* EncodeTo(char* p, char32_t cp) {
  if (cp < 0x80) {
    *p++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *p++ = static_cast<char>(0xC0 | (cp >> 6));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (cp >> 12));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | (cp >> 18));
    *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return p;
}

// Appends the UTF-8 form of `cp` to `out`.
void Append(std::string& out, char32_t cp);

std::string Encode(char32_t cp);

// Bytes shown as text: well-formed UTF-8 as it is, every other byte as
// "\xNN" (upper-case hex), so that nothing is silently replaced.
std::string Readable(std::string_view bytes);

// Byte offset of the first `chars` code points of a valid text (clamped to its size).
std::size_t ByteOffsetOfChar(std::string_view text, std::int64_t chars);

// ---- Sets of code points ----------------------------------------------------

// A set of code points that can also tell cheaply whether a text may hold one
// of its members. Build it with Add and AddRange, then Seal it once.
class CodePointSet {
 public:
  void Add(char32_t cp) { AddRange(cp, cp); }
  void AddRange(char32_t lo, char32_t hi);
  void Seal();

  bool Contains(char32_t cp) const { return cp < 0x10000 ? InBmp(cp) : ContainsAstral(cp); }

  // Whether the text may hold a member. Exact for valid UTF-8, and safe to run
  // on any bytes (for other bytes the answer means nothing: callers check them
  // before changing anything).
  bool MayOccurIn(std::string_view text) const {
    if (!hasAscii_ && leadCount_ <= kMaxSearchedLeads) return SearchLeads(text);
    // Character by character. Going by the byte ranges alone keeps the
    // branches predictable on text of one script.
    const unsigned char* s = Bytes(text);
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
      const unsigned char b = s[i];
      if (b < 0x80) {
        if (hasAscii_) {
          if (InBmp(b)) return true;
        } else if (n - i >= 8 && AsciiWord(s + i)) {
          i += 8;
          continue;
        }
        ++i;
        continue;
      }
      if (b < 0xC0) {  // not UTF-8
        ++i;
        continue;
      }
      const Char c = DecodeAny(text, i);
      if (c.length == 0) return false;  // cut short by the end
      if (c.length < 4 ? InBmp(c.cp) : ContainsAstral(c.cp)) return true;
      i += c.length;
    }
    return false;
  }

 private:
  static constexpr int kMaxSearchedLeads = 3;

  // Contains for code points up to U+FFFF, and for the others (any value),
  // which are rare.
  bool InBmp(char32_t cp) const { return (bmp_[cp >> 6] >> (cp & 63) & 1) != 0; }
  bool ContainsAstral(char32_t cp) const;

  // Whether the sequence that starts at `i` encodes a member.
  bool MemberAt(std::string_view text, std::size_t i) const {
    const Char c = DecodeAny(text, i);
    return c.length != 0 && Contains(c.cp);
  }

  // When the members start with only a few distinct lead bytes, look for
  // those bytes eight at a time. A lead byte value never occurs inside a
  // sequence of valid UTF-8, so every hit is the start of a character.
  bool SearchLeads(std::string_view text) const {
    const unsigned char* s = Bytes(text);
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (n - i >= 8) {
      const std::uint64_t word = Word(s + i);
      std::uint64_t hits = 0;
      for (int k = 0; k < leadCount_; ++k) hits |= BytesEqual(word, leadBytes_[k]);
      if (hits == 0) {
        i += 8;
        continue;
      }
      const std::size_t j = i + FirstFlagged(hits);
      if (MemberAt(text, j)) return true;
      i = j + 1;
    }
    for (; i < n; ++i) {
      if (lead_[s[i]] && MemberAt(text, i)) return true;
    }
    return false;
  }

  std::array<std::uint64_t, 1024> bmp_{};              // one bit per BMP code point
  std::vector<std::pair<char32_t, char32_t>> astral_;  // sorted ranges above U+FFFF
  std::array<bool, 0x110> astralBlocks_{};             // blocks of 4096 holding a member
  std::array<bool, 256> lead_{};                       // first bytes of members
  std::array<unsigned char, kMaxSearchedLeads> leadBytes_{};
  int leadCount_ = 0;  // of non-ASCII first bytes
  bool hasAscii_ = false;
};

}  // namespace Utf8
