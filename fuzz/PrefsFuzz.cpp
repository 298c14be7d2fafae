// The preference loader on any text. Properties: nothing but the documented
// PreferenceTypeError escapes; a loaded store is an object that writes out
// and reads back as itself; the array and dictionary readers survive every
// member.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "prefs/PreferenceFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  PreferenceFile prefs("fuzz");
  try {
    if (!prefs.LoadText(text)) {
      fuzz::Check(prefs.Object().empty(), "a refused text changed the store");
      return 0;
    }
    fuzz::Check(prefs.Object().is_object(), "the store is not an object");
    const std::string written = prefs.Object().dump(2) + "\n";
    PreferenceFile again("fuzz");
    fuzz::Check(again.LoadText(written), "the written text does not load", written);
    fuzz::Check(again.Object() == prefs.Object(), "the written text reads back differently");
    for (const auto& [key, value] : prefs.Object().items()) {
      fuzz::Check(prefs.Has(key), "a member is not found by its key", key);
      if (!value.is_structured()) continue;
      prefs.GetArrayInteger(key);
      prefs.GetArrayString(key);
      prefs.GetArrayVariant(key);
      prefs.GetDictionary(key);
    }
  } catch (const std::exception& e) {
    fuzz::Fail("the loader threw", e.what());
  }
  return 0;
}
