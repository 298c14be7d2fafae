// Placeholder: replaced by the real rules.
#include "engine/rules/SR.h"

namespace SR {
std::string Resolve_Undesirable_CJK_Characters(std::string_view name) { return std::string(name); }
std::string Convert_CompatibilityIdeographs(std::string_view name) { return std::string(name); }
std::string Replace_Other(std::string_view name) { return std::string(name); }
std::string Convert_ExtensionsLowerCase(std::string_view name) { return std::string(name); }
std::string Convert_NFKC(std::string_view name) { return std::string(name); }
}  // namespace SR
