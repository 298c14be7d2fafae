/*
 * Expands the catalogue macro into a constant table of Rule records, checks at compile time that
 * each record's row equals its index, and builds the default Checks from each rule's defaultOn
 * flag.
 */
#include "engine/RuleCatalogue.h"

#include "engine/rules/Rules.h"

namespace RuleCatalogue {
namespace {

// Adjacent string literals join, so the id Remove_Spaces gives "SR.Remove_Spaces" and the key
// "ck2" gives "ck2.description".
#define QUILLANE_RULE_ENTRY(row, id, labelKey, defaultOn) \
  Rule{row,                                               \
       "SR." #id,                                         \
       #id,                                               \
       labelKey,                                          \
       labelKey ".description",                           \
       defaultOn,                                         \
       &rules::id,                                        \
       &rules::InPlace::id,                               \
       &rules::MayChange::id},
constexpr std::array<Rule, kRuleCount> kRules = {{QUILLANE_RULE_CATALOGUE(QUILLANE_RULE_ENTRY)}};
#undef QUILLANE_RULE_ENTRY

constexpr bool RowsInOrder() {
  for (std::size_t k = 0; k < kRules.size(); ++k) {
    if (kRules[k].row != k) return false;
  }
  return true;
}
// A line out of row order fails the build, because DefaultChecks indexes by row.
static_assert(RowsInOrder(), "the catalogue's lines are in row order");

}  // namespace

const std::array<Rule, kRuleCount>& Rules() {
  return kRules;
}

Checks DefaultChecks() {
  Checks checks{};
  for (const Rule& rule : Rules()) checks[rule.row] = rule.defaultOn;
  return checks;
}

}  // namespace RuleCatalogue
