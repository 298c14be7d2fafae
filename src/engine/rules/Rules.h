// The twenty name rules and their helpers. Every rule is a pure function of
// one name: it never throws, returns "" for "", and returns its input
// unchanged when the input is not valid UTF-8.
//
// A rule is its in-place form rules::InPlace::<id> and its pre-check
// rules::MayChange::<id> (engine/InPlaceForm.h says what each promises), both
// defined in the rule's file; its public function rules::<id> is made from the
// two by InPlaceForm::Public. The rules are declared here from their lines in
// the catalogue (engine/RuleCatalogue.h).
#pragma once

#include <string>
#include <string_view>

#include "engine/InPlaceForm.h"
#include "engine/RuleCatalogue.h"

namespace rules {

#define QUILLANE_SR_DECLARE(row, id, labelKey, defaultOn) \
  namespace InPlace {                                     \
  bool id(std::string_view name, std::string& out);       \
  }                                                       \
  namespace MayChange {                                   \
  bool id(std::string_view name);                         \
  }                                                       \
  inline constexpr InPlaceForm::PublicFunction& id =      \
      InPlaceForm::Public<&InPlace::id, &MayChange::id>;

// The twenty rules.
QUILLANE_RULE_CATALOGUE(QUILLANE_SR_DECLARE)
#undef QUILLANE_SR_DECLARE

// Helpers that are not rules of their own, in the same form: the garbled
// row-13 characters (half of Replace_ShiftJIS_ExternalCharacters) and the
// sans-serif circled digits (its other half).
namespace InPlace {
bool Replace_CP932(std::string_view name, std::string& out);
bool Replace_RoundNumbers(std::string_view name, std::string& out);
}  // namespace InPlace
namespace MayChange {
bool Replace_CP932(std::string_view name);
bool Replace_RoundNumbers(std::string_view name);
}  // namespace MayChange
inline constexpr InPlaceForm::PublicFunction& Replace_CP932 =
    InPlaceForm::Public<&InPlace::Replace_CP932, &MayChange::Replace_CP932>;
inline constexpr InPlaceForm::PublicFunction& Replace_RoundNumbers =
    InPlaceForm::Public<&InPlace::Replace_RoundNumbers, &MayChange::Replace_RoundNumbers>;

// The text without the blanks at its start and end (the trimming of
// Remove_Spaces).
std::string TrimMore(std::string_view text);

}  // namespace rules
