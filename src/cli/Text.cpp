#include "cli/Text.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "engine/Utf8.h"

namespace CliText {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendHexByte(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

// Non-ASCII characters shown as \u{XXXX}: C1 controls, the two Unicode line
// breaks, the bidirectional controls, which would reorder the rest of the
// line on a terminal and misstate which name changes into which, and the
// invisible format characters (zero-width space and joiners, word joiner,
// byte order mark, soft hyphen and their kin), which would make a name that
// loses one look unchanged. The tag characters (U+E0020..U+E007F) stay: they
// spell the subdivision flags of emoji and are drawn as part of them.
bool NeedsEscape(char32_t cp) {
  if (cp <= 0x9F) return true;
  if (cp < 0x2000) return cp == 0x00AD || cp == 0x061C || cp == 0x180E;
  if (cp <= 0x206F) {
    return (cp >= 0x200B && cp <= 0x200F) || cp == 0x2028 || cp == 0x2029 ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) || cp >= 0x2066;
  }
  return cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB) || (cp >= 0x1BCA0 && cp <= 0x1BCA3) ||
         (cp >= 0x1D173 && cp <= 0x1D17A) || cp == 0xE0001;
}

// Bytes shown as they are: bit 1 in any text, bit 2 in text known to be UTF-8,
// where every character that needs an escape begins with C2 (C1 controls,
// U+00AD), D8 (U+061C), E1 (U+180E), E2 (U+2xxx), EF (U+FEFF, U+FFF9..B),
// F0 (U+1BCA0.., U+1D173..) or F3 (U+E0001), so that other lead bytes need
// no decoding.
constexpr bool IsEscapeLead(int c) {
  return c == 0xC2 || c == 0xD8 || c == 0xE1 || c == 0xE2 || c == 0xEF || c == 0xF0 || c == 0xF3;
}

constexpr std::array<std::uint8_t, 256> kPlainBytes = [] {
  std::array<std::uint8_t, 256> plain{};
  for (int c = 0x20; c < 0x7F; ++c) plain[c] = c == '\\' ? 0 : 3;
  for (int c = 0x80; c < 0x100; ++c) plain[c] = IsEscapeLead(c) ? 0 : 2;
  return plain;
}();

// Whether eight bytes may hold one that kPlainBytes does not pass, tested all
// at once (a byte below 0x20, 0x7F or "\\"; in UTF-8 text a lead byte of
// IsEscapeLead, in other text any byte from 0x80).
bool MayNeedLook(std::uint64_t word, bool valid) {
  if (Utf8::BytesBelow(word, 0x20) != 0 || Utf8::BytesEqual(word, 0x7F) != 0 ||
      Utf8::BytesEqual(word, '\\') != 0) {
    return true;
  }
  if (!valid) return (word & Utf8::kHighBits) != 0;
  for (const unsigned char lead : {0xC2, 0xD8, 0xE1, 0xE2, 0xEF, 0xF0, 0xF3}) {
    if (Utf8::BytesEqual(word, lead) != 0) return true;
  }
  return false;
}

}  // namespace

void AppendDisplay(std::string& out, std::string_view name, bool valid) {
  // Runs that need no escape are copied in one piece.
  std::size_t clean = 0;
  std::size_t pos = 0;
  std::size_t byBytesUntil = 0;  // after eight bytes that need a look, one at a time
  const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
  const std::uint8_t plain = valid ? 2 : 1;
  while (pos < name.size()) {
    if (pos >= byBytesUntil && name.size() - pos >= 8) {
      if (!MayNeedLook(Utf8::Word(bytes + pos), valid)) {
        pos += 8;
        continue;
      }
      byBytesUntil = pos + 8;
    }
    const unsigned char c = bytes[pos];
    if ((kPlainBytes[c] & plain) != 0) {
      ++pos;
      continue;
    }
    char32_t cp = c;
    std::size_t len = 1;
    if (c >= 0x80) {
      const Utf8::Char decoded = Utf8::DecodeChecked(name, pos);  // length 0 when ill-formed
      cp = decoded.cp;
      len = decoded.length;
      if (len > 0 && !NeedsEscape(cp)) {
        pos += len;
        continue;
      }
    }
    out.append(name.substr(clean, pos - clean));
    if (len == 0) {
      AppendHexByte(out, c);  // not UTF-8
      len = 1;
    } else if (cp == '\\') {
      out += "\\\\";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp < 0x80) {
      AppendHexByte(out, c);  // other C0 controls and DEL
    } else {
      out += "\\u{";  // C1 controls, line separators, bidi and format controls
      for (int shift = cp > 0xFFFF ? 16 : 12; shift >= 0; shift -= 4)
        out += kHex[(cp >> shift) & 0xF];
      out += '}';
    }
    pos += len;
    clean = pos;
  }
  out.append(name.substr(clean));
}

std::string Display(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 8);
  AppendDisplay(out, name, false);
  return out;
}

void AppendJson(std::string& out, std::string_view text) {
  out += '"';
  std::size_t clean = 0;  // start of the run not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const char* escape = nullptr;
    char unicode[7] = {};
    if (c == '"') {
      escape = "\\\"";
    } else if (c == '\\') {
      escape = "\\\\";
    } else if (c == '\n') {
      escape = "\\n";
    } else if (c == '\t') {
      escape = "\\t";
    } else if (c == '\r') {
      escape = "\\r";
    } else if (c < 0x20) {
      unicode[0] = '\\', unicode[1] = 'u', unicode[2] = '0', unicode[3] = '0';
      unicode[4] = kHex[c >> 4], unicode[5] = kHex[c & 0xF];
      escape = unicode;
    } else if (c == 0xE2 && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
      // U+2028, U+2029: valid in JSON, but line breaks to JavaScript and some readers.
      out.append(text.substr(clean, i - clean));
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
      clean = i + 1;
      continue;
    }
    if (escape != nullptr) {
      out.append(text.substr(clean, i - clean));
      out += escape;
      clean = i + 1;
    }
  }
  out.append(text.substr(clean));
  out += '"';
}

Writer::Writer(int fd, std::size_t capacity) : fd_(fd), capacity_(capacity) {
  buffer_.reserve(capacity + 4096);
}

Writer::~Writer() {
  Flush();
}

void Writer::Flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok_ = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

}  // namespace CliText
