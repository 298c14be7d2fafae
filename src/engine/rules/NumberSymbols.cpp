// Number symbols to ASCII numbers, with an underscore between the number and
// the text around it.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Pattern.h"
#include "engine/Utf8.h"
#include "engine/rules/NumberSymbolTable.h"
#include "engine/rules/RuleForm.h"
#include "engine/rules/Rules.h"

namespace rules {
namespace {

using NumberSymbolTable::kMaxValue;
constexpr int kClasses = kMaxValue + 1;

// Every number symbol lies in U+2160..U+32BF, i.e. is encoded as E2 or E3 and
// two continuation bytes.
constexpr char32_t kFirstSymbol = 0x2160;
constexpr char32_t kLastSymbol = 0x32BF;

struct ValueLookup {
  std::array<std::int8_t, kLastSymbol - kFirstSymbol + 1> value;
  ValueLookup() {
    value.fill(-1);
    for (const NumberSymbolTable::Entry& e : NumberSymbolTable::Entries()) {
      value[e.codePoint - kFirstSymbol] = static_cast<std::int8_t>(e.value);
    }
  }
};

const ValueLookup& Lookup() {
  static const ValueLookup lookup;
  return lookup;
}

// Bit N is set when `text` holds a symbol of value N. In valid UTF-8 the bytes
// E2 and E3 only ever lead a three-byte character; in other text the result
// does not matter, because it is checked before anything is changed.
std::uint64_t ValuesPresent(std::string_view text) {
  const ValueLookup& lookup = Lookup();
  std::uint64_t present = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i + 2 < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c != 0xE2 && c != 0xE3) continue;
    const char32_t cp = Utf8::Decode(text, i).cp;  // three bytes, all inside the text
    if (cp >= kFirstSymbol && cp <= kLastSymbol) {
      const int value = lookup.value[cp - kFirstSymbol];
      if (value >= 0) present |= std::uint64_t{1} << value;
    }
    i += 2;
  }
  return present;
}

// One phase: the same kind of pattern for every value, with its replacement.
struct Phase {
  std::array<std::unique_ptr<Pattern::Compiled>, kClasses> patterns;
  std::array<std::string, kClasses> replacements;
};

// The start, end and anywhere patterns of every value, compiled once.
struct NumberPatterns {
  std::array<Phase, 3> phases;

  NumberPatterns() {
    for (int n = 0; n < kClasses; ++n) {
      std::string set = "[";
      for (const NumberSymbolTable::Entry& e : NumberSymbolTable::Entries()) {
        if (e.value != n) continue;
        char escape[16];
        std::snprintf(escape, sizeof escape, "\\x{%04X}", static_cast<unsigned>(e.codePoint));
        set += escape;
      }
      set += "]";
      const std::string digits = std::to_string(n);
      Add(0, n, "^" + set, digits + "_");
      Add(1, n, set + "$", "_" + digits);
      Add(2, n, set, "_" + digits + "_");
    }
  }

  void Add(int phase, int n, const std::string& pattern, std::string replacement) {
    phases[phase].patterns[n] = std::make_unique<Pattern::Compiled>(pattern);
    phases[phase].replacements[n] = std::move(replacement);
  }
};

const NumberPatterns& Patterns() {
  static const NumberPatterns patterns;
  return patterns;
}

// Without a line break in the base, `^` stands only at its start and `$` only
// at its end, so the three phases come down to one pass: a symbol that
// starts the base takes the start form, one that ends it (and does not also
// start it) the end form, every other one the anywhere form. The phases only
// bring in ASCII digits and "_", which no later pattern matches.
void ConvertWithoutLineBreaks(std::string_view base, std::string& out) {
  const ValueLookup& lookup = Lookup();
  std::size_t pos = 0;
  while (pos < base.size()) {
    const std::size_t start = pos;
    const char32_t cp = Utf8::Next(base, pos);
    const int value =
        cp >= kFirstSymbol && cp <= kLastSymbol ? lookup.value[cp - kFirstSymbol] : -1;
    if (value < 0) {
      out.append(base.substr(start, pos - start));
      continue;
    }
    const bool first = start == 0;
    const bool last = pos == base.size();
    if (!first) out.push_back('_');
    if (value >= 10) out.push_back(static_cast<char>('0' + value / 10));
    out.push_back(static_cast<char>('0' + value % 10));
    if (first || !last) out.push_back('_');
  }
}

// The 153 patterns one after another, each value's only where the base holds
// a symbol of that value: a pattern whose class has no character in the base
// cannot match (replacements only bring in ASCII), so skipping it leaves the
// result exactly as running it would.
void ConvertWithPatterns(std::string_view base, std::uint64_t present, std::string& out) {
  const NumberPatterns& patterns = Patterns();
  std::string current(base);
  std::string next;
  for (const Phase& phase : patterns.phases) {
    for (int n = 0; n < kClasses; ++n) {
      if ((present >> n & 1) == 0) continue;
      if (phase.patterns[n]->ReplaceAllValid(current, phase.replacements[n], next)) {
        current.swap(next);
      }
    }
  }
  out.swap(current);
}

struct Split {
  std::string_view base;
  std::string_view extension;
  bool hasDot;
};

Split SplitName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}, false};
  return {name.substr(0, dot), name.substr(dot + 1), true};
}

// A base without symbols stays; only an empty extension (its dot dropped)
// changes such a name. Exact on valid UTF-8 and safe on any bytes.
bool NumberSymbolsMayChange(std::string_view name) {
  const Split split = SplitName(name);
  return (split.hasDot && split.extension.empty()) || ValuesPresent(split.base) != 0;
}

}  // namespace

// ---- Pre-checks ----------------------------------------------------------

// The sans-serif circled digits U+2780..U+2793 are E2 9E 80..93.
bool MayChange::Replace_RoundNumbers(std::string_view name) {
  const char* p = name.data();
  const char* const end = p + name.size();
  while ((p = static_cast<const char*>(std::memchr(p, 0xE2, static_cast<std::size_t>(end - p))))) {
    ++p;
    if (p < end && static_cast<unsigned char>(*p) == 0x9E) return true;
  }
  return false;
}

bool MayChange::Replace_NumberSymbols(std::string_view name) {
  return NumberSymbolsMayChange(name);
}

// ---- In-place forms -------------------------------------------------------

bool InPlace::Replace_RoundNumbers(std::string_view name, std::string& out) {
  if (!MayChange::Replace_RoundNumbers(name)) return false;
  // Neither run maps onto a character of the other, so one pass equals
  // converting the negative run first and the white run after it.
  Internal::MapChars(name, out, [](char32_t cp) -> char32_t {
    if (cp >= 0x278A && cp <= 0x2793) return cp - 0x278A + 0x2776;
    if (cp >= 0x2780 && cp <= 0x2789) return cp - 0x2780 + 0x2460;
    return 0;
  });
  return true;
}

bool InPlace::Replace_NumberSymbols(std::string_view name, std::string& out) {
  if (name.empty()) return false;
  const Split split = SplitName(name);
  const std::uint64_t present = ValuesPresent(split.base);
  if (present == 0) {
    if (!split.hasDot || !split.extension.empty()) return false;
    out.assign(split.base);  // an empty extension loses its dot
    return true;
  }
  out.clear();
  if (Internal::HasLineBreak(split.base)) {
    ConvertWithPatterns(split.base, present, out);
  } else {
    out.reserve(split.base.size() + 8);
    ConvertWithoutLineBreaks(split.base, out);
  }
  if (!split.extension.empty()) {
    out.push_back('.');
    out.append(split.extension);
  }
  return true;
}

}  // namespace rules
