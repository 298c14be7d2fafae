// Placeholder: replaced by the real rules.
#include "engine/rules/SR.h"

namespace SR {
std::string Replace_RoundNumbers(std::string_view name) { return std::string(name); }
std::string Replace_NumberSymbols(std::string_view name) { return std::string(name); }
}  // namespace SR
