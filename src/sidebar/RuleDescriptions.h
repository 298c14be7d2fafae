// The one-sentence descriptions of the sidebar rules. They exist only in
// Japanese and are shown whatever the interface language is.
#pragma once

#include <QString>

namespace RuleDescriptions {

// The description of sidebar row `row`; empty outside 0 to 19.
QString ForRow(int row);

}  // namespace RuleDescriptions
