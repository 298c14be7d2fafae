#include "engine/rules/ShiftJisSet.h"

#include <iconv.h>

#include <bitset>
#include <string>

#include "engine/Utf8.h"

namespace rules::ShiftJisSet {
namespace {

// Supplementary characters are never part of Shift_JIS, so the BMP is enough.
constexpr char32_t kBmpEnd = 0x10000;

struct Set {
  std::bitset<kBmpEnd> bits;
  bool available = false;
};

// Converts `in` as one complete text; false when the converter refuses it.
bool Convert(iconv_t cd, const std::string& in, std::string& out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buffer[32];
  char* ip = const_cast<char*>(in.data());
  std::size_t il = in.size();
  char* op = buffer;
  std::size_t ol = sizeof buffer;
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) return false;
  if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<std::size_t>(-1)) return false;
  if (il != 0) return false;
  out.assign(buffer, static_cast<std::size_t>(op - buffer));
  return true;
}

Set Build() {
  Set set;
  for (char32_t cp = 0; cp < 0x80; ++cp) set.bits.set(cp);
  iconv_t encoder = iconv_open("SHIFT_JIS", "UTF-8");
  iconv_t decoder = iconv_open("UTF-8", "SHIFT_JIS");
  const auto failed = reinterpret_cast<iconv_t>(-1);
  if (encoder != failed && decoder != failed) {
    set.available = true;
    std::string encoded;
    std::string decoded;
    for (char32_t cp = 0x80; cp < kBmpEnd; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      const std::string utf8 = Utf8::Encode(cp);
      if (!Convert(encoder, utf8, encoded) || encoded.empty()) continue;
      // The table puts «¥» and «‾» on the ASCII bytes 0x5C and 0x7E; those
      // bytes are read as ASCII here, so the two characters do not survive.
      if (encoded.size() == 1 && static_cast<unsigned char>(encoded[0]) < 0x80) continue;
      if (Convert(decoder, encoded, decoded) && decoded == utf8) set.bits.set(cp);
    }
  }
  if (encoder != failed) iconv_close(encoder);
  if (decoder != failed) iconv_close(decoder);
  return set;
}

const Set& TheSet() {
  static const Set set = Build();
  return set;
}

}  // namespace

bool Contains(char32_t cp) {
  if (cp < 0x80) return true;
  return cp < kBmpEnd && TheSet().bits.test(cp);
}

bool Available() {
  return TheSet().available;
}

std::size_t Count() {
  return TheSet().bits.count();
}

}  // namespace rules::ShiftJisSet
