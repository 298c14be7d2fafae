// Every public rule function on one input. Properties: nothing throws; valid
// UTF-8 stays valid and other bytes come back unchanged; the in-place form
// agrees with the public function, and the pre-check never misses a change.
// (Rules may make a "/" out of a full-width solidus; that the simulation never
// proposes one is checked by its target.)
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/RuleFunctions.h"
#include "FuzzCheck.h"
#include "engine/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const bool valid = Utf8::IsValid(name);
  static const std::vector<RuleFunctions::Function> functions = RuleFunctions::All();
  std::string out, inPlace;
  for (const RuleFunctions::Function& f : functions) {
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
    fuzz::Check(f.mayChange(name) || out == name, "pre-check missed a change", f.name);
  }
  return 0;
}
