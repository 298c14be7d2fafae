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

#include "FuzzCheck.h"
#include "engine/RuleCatalogue.h"
#include "engine/Utf8.h"
#include "engine/rules/SR.h"

namespace {

struct Function {
  const char* name;
  std::string (*apply)(std::string_view);
  bool (*inPlace)(std::string_view, std::string&);
  bool (*mayChange)(std::string_view);
};

// The twenty rules from the catalogue, and the helpers.
std::vector<Function> Functions() {
  std::vector<Function> functions = {
      {"TrimMore", &SR::TrimMore, nullptr, nullptr},
      {"Replace_CP932", &SR::Replace_CP932, &SR::InPlace::Replace_CP932,
       &SR::MayChange::Replace_CP932},
      {"Replace_RoundNumbers", &SR::Replace_RoundNumbers, &SR::InPlace::Replace_RoundNumbers,
       &SR::MayChange::Replace_RoundNumbers},
  };
  for (const RuleCatalogue::Rule& rule : RuleCatalogue::Rules()) {
    functions.push_back({rule.id, rule.function, rule.inPlace, rule.mayChange});
  }
  return functions;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const bool valid = Utf8::IsValid(name);
  static const std::vector<Function> functions = Functions();
  std::string out, inPlace;
  for (const Function& f : functions) {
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
