// The short descriptions of the sidebar rules, in the interface language:
// Japanese under the Japanese interface, English otherwise.
#pragma once

#include <QString>
#include <string_view>

namespace RuleDescriptions {

// The description of sidebar row `row` in `lang` (the active language when
// empty); empty outside 0 to 19.
QString ForRow(int row, std::string_view lang = {});

}  // namespace RuleDescriptions
