// The short descriptions of the sidebar rules, in the interface language:
// Japanese under the Japanese interface, English otherwise. The texts are in
// src/l10n beside the rules' labels; this gives them to Qt.
#pragma once

#include <QString>
#include <string_view>

namespace RuleDescriptions {

// The description with the key `key` (a rule's descriptionKey in the
// catalogue) in `lang` (the active language when empty); empty for a key
// that is not a description's.
QString For(std::string_view key, std::string_view lang = {});

// The description of the rule of sidebar row `row`; empty outside the
// catalogue's rows.
QString ForRow(int row, std::string_view lang = {});

}  // namespace RuleDescriptions
