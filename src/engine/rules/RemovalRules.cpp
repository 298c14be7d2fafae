// Placeholder: replaced by the real rules.
#include "engine/rules/SR.h"

namespace SR {
std::string TrimMore(std::string_view name) { return std::string(name); }
std::string Remove_ControlCharacters(std::string_view name) { return std::string(name); }
std::string Remove_Spaces(std::string_view name) { return std::string(name); }
std::string Remove_NoncomposableCombiningCharacters(std::string_view name) { return std::string(name); }
std::string Remove_ZeroWidthCharacters(std::string_view name) { return std::string(name); }
std::string Remove_EmojiModifiers(std::string_view name) { return std::string(name); }
std::string Remove_RegionalIndicatorSymbols(std::string_view name) { return std::string(name); }
std::string Remove_Spaces_Hyphens(std::string_view name) { return std::string(name); }
}  // namespace SR
