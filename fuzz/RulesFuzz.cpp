// Every public rule function on one input. Properties: nothing throws; valid
// UTF-8 stays valid and other bytes come back unchanged; the in-place form
// agrees with the public function. (Rules may make a "/" out of a full-width
// solidus; that the simulation never proposes one is checked by its target.)
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "engine/Utf8.h"
#include "engine/rules/SR.h"

namespace {

struct Function {
  const char* name;
  std::string (*apply)(std::string_view);
  bool (*inPlace)(std::string_view, std::string&);
};

#define QUILLANE_RULE(f) \
  { #f, &SR::f, &SR::Detail::f }
const Function kFunctions[] = {
    {"TrimMore", &SR::TrimMore, nullptr},
    QUILLANE_RULE(Remove_ControlCharacters),
    QUILLANE_RULE(Remove_Spaces),
    QUILLANE_RULE(Remove_NoncomposableCombiningCharacters),
    QUILLANE_RULE(Remove_ZeroWidthCharacters),
    QUILLANE_RULE(Remove_EmojiModifiers),
    QUILLANE_RULE(Remove_RegionalIndicatorSymbols),
    QUILLANE_RULE(Remove_Spaces_Hyphens),
    QUILLANE_RULE(Replace_CP932),
    QUILLANE_RULE(Replace_ShiftJIS_ExternalCharacters),
    QUILLANE_RULE(Replace_WindowsInvalidCharacters),
    QUILLANE_RULE(Replace_PUA),
    QUILLANE_RULE(Replace_SpacesWithUnderscores),
    QUILLANE_RULE(Replace_OutsideBMP),
    QUILLANE_RULE(Replace_NonShiftJIS),
    QUILLANE_RULE(Replace_NonASCII),
    QUILLANE_RULE(Replace_RoundNumbers),
    QUILLANE_RULE(Replace_NumberSymbols),
    QUILLANE_RULE(Resolve_Undesirable_CJK_Characters),
    QUILLANE_RULE(Convert_CompatibilityIdeographs),
    QUILLANE_RULE(Replace_Other),
    QUILLANE_RULE(Convert_ExtensionsLowerCase),
    QUILLANE_RULE(Convert_NFKC),
};
#undef QUILLANE_RULE

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const bool valid = Utf8::IsValid(name);
  std::string out, inPlace;
  for (const Function& f : kFunctions) {
    try {
      out = f.apply(name);
    } catch (const std::exception& e) {
      fuzz::Fail(f.name, e.what());
    }
    if (!valid) {
      fuzz::Check(out == name, "invalid UTF-8 came back changed", f.name);
      continue;
    }
    fuzz::Check(Utf8::IsValid(out), "valid UTF-8 became invalid", f.name);
    if (f.inPlace == nullptr) continue;
    inPlace.clear();
    const bool changed = f.inPlace(name, inPlace);
    fuzz::Check(changed ? inPlace == out : out == name, "in-place form differs", f.name);
  }
  return 0;
}
