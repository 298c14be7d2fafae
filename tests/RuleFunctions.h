// Every public rule function: the catalogue's and the helpers the rules
// share, with their in-place forms and pre-checks where they have them, so
// that the property test and the fuzz target run the same list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/RuleCatalogue.h"
#include "engine/rules/SR.h"

namespace RuleFunctions {

struct Function {
  const char* name;
  std::string (*apply)(std::string_view);
  bool (*inPlace)(std::string_view, std::string&);  // nullptr: none
  bool (*mayChange)(std::string_view);              // nullptr: none
};

inline std::vector<Function> All() {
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

}  // namespace RuleFunctions
