// Every public rule function: the catalogue's and the helpers the rules
// share, with their in-place forms and pre-checks where they have them, so
// that the property test and the fuzz target run the same list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/RuleCatalogue.h"
#include "engine/rules/Rules.h"

namespace RuleFunctions {

struct Function {
  const char* name;
  std::string (*apply)(std::string_view);
  bool (*inPlace)(std::string_view, std::string&);  // nullptr: none
  bool (*mayChange)(std::string_view);              // nullptr: none
};

inline std::vector<Function> All() {
  std::vector<Function> functions = {
      {"TrimMore", &rules::TrimMore, nullptr, nullptr},
      {"Replace_CP932", &rules::Replace_CP932, &rules::InPlace::Replace_CP932,
       &rules::MayChange::Replace_CP932},
      {"Replace_RoundNumbers", &rules::Replace_RoundNumbers, &rules::InPlace::Replace_RoundNumbers,
       &rules::MayChange::Replace_RoundNumbers},
  };
  for (const RuleCatalogue::Rule& rule : RuleCatalogue::Rules()) {
    functions.push_back({rule.id, rule.function, rule.inPlace, rule.mayChange});
  }
  return functions;
}

}  // namespace RuleFunctions
