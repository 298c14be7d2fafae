#include "targets/FileManagerOrder.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <memory>
#include <vector>

namespace FileManagerOrder {
namespace {

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};

// One collator per thread: ucol_getSortKey on a shared collator is safe, but
// opening is cheap enough that a thread-local one keeps this free of locks.
UCollator* Collator() {
  thread_local std::unique_ptr<UCollator, CollatorCloser> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open("", &status);  // the current locale
    if (U_FAILURE(status)) {
      status = U_ZERO_ERROR;
      c = ucol_open("root", &status);
    }
    if (c) {
      // Secondary strength: case and width (tertiary differences) are ignored,
      // accents still count.
      ucol_setStrength(c, UCOL_SECONDARY);
      status = U_ZERO_ERROR;
      ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    }
    return std::unique_ptr<UCollator, CollatorCloser>(c);
  }();
  return collator.get();
}

std::u16string ToUtf16(std::string_view utf8) {
  std::u16string out(utf8.size() + 1, u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<size_t>(length));
  return out;
}

}  // namespace

std::string SortKey(std::string_view utf8) {
  UCollator* collator = Collator();
  if (!collator) return std::string(utf8);
  const std::u16string text = ToUtf16(utf8);
  uint8_t buffer[256];
  const int32_t needed = ucol_getSortKey(collator, reinterpret_cast<const UChar*>(text.data()),
                                         static_cast<int32_t>(text.size()), buffer, sizeof buffer);
  if (needed <= static_cast<int32_t>(sizeof buffer)) {
    // The key ends with a NUL that is not part of it.
    return std::string(reinterpret_cast<const char*>(buffer), needed > 0 ? needed - 1 : 0);
  }
  std::vector<uint8_t> big(static_cast<size_t>(needed));
  ucol_getSortKey(collator, reinterpret_cast<const UChar*>(text.data()),
                  static_cast<int32_t>(text.size()), big.data(), needed);
  return std::string(reinterpret_cast<const char*>(big.data()), static_cast<size_t>(needed - 1));
}

int Compare(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  const std::string ka = SortKey(a), kb = SortKey(b);
  int c = ka.compare(kb);
  if (c == 0) c = a.compare(b);
  return c < 0 ? -1 : 1;
}

}  // namespace FileManagerOrder
