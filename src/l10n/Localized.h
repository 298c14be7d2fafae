// Interface texts by key, in English (the default) or Japanese. Every text is
// an operation named after its key; the optional language code picks a table
// ("en", "ja"); without one the active language is used.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace L10n {

// "en" or "ja".
const std::string& ActiveLanguage();
void SetActiveLanguage(std::string_view code);

}  // namespace L10n

namespace RegExBuiltin {
std::string kAlert_Metacharacters(std::string_view lang = {});
}  // namespace RegExBuiltin
