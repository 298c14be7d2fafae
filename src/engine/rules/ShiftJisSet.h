// The characters that Shift_JIS can hold: ASCII, plus every BMP character that
// the C library's "SHIFT_JIS" converter encodes to something other than a
// single byte below 0x80 and decodes back to the very same character. That is
// JIS X 0201 and JIS X 0208 without the Windows code page 932 extensions.
#pragma once

#include <cstddef>

namespace rules::ShiftJisSet {

// Whether `cp` survives a round trip through Shift_JIS. Built once from the
// converter on first use (thread-safe).
bool Contains(char32_t cp);

// False when the converter could not be opened; the set then holds ASCII only.
bool Available();

// Number of code points in the set.
std::size_t Count();

}  // namespace rules::ShiftJisSet
