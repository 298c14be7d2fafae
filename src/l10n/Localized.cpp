#include "l10n/Localized.h"

namespace L10n {
namespace {
std::string& Active() {
  static std::string active = "en";
  return active;
}
}  // namespace

const std::string& ActiveLanguage() { return Active(); }
void SetActiveLanguage(std::string_view code) { Active() = (code == "ja") ? "ja" : "en"; }

}  // namespace L10n

namespace RegExBuiltin {
std::string kAlert_Metacharacters(std::string_view lang) {
  (void)lang;
  return "Metacharacters ^ $ \\b cannot be used alone.";
}
}  // namespace RegExBuiltin
