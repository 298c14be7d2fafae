// Placeholder: replaced by the real rules.
#include "engine/rules/SR.h"

namespace SR {
std::string Replace_CP932(std::string_view name) { return std::string(name); }
std::string Replace_ShiftJIS_ExternalCharacters(std::string_view name) { return std::string(name); }
std::string Replace_WindowsInvalidCharacters(std::string_view name) { return std::string(name); }
std::string Replace_PUA(std::string_view name) { return std::string(name); }
std::string Replace_SpacesWithUnderscores(std::string_view name) { return std::string(name); }
std::string Replace_OutsideBMP(std::string_view name) { return std::string(name); }
std::string Replace_NonShiftJIS(std::string_view name) { return std::string(name); }
std::string Replace_NonASCII(std::string_view name) { return std::string(name); }
}  // namespace SR
