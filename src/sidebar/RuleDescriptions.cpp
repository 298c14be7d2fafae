#include "sidebar/RuleDescriptions.h"

#include "engine/RuleCatalogue.h"
#include "l10n/Localized.h"

namespace RuleDescriptions {

namespace {
constexpr std::string_view kSuffix = ".description";
}

QString For(std::string_view key, std::string_view lang) {
  // Only description keys: a label key alone finds the label, not a description.
  if (key.size() <= kSuffix.size() || key.substr(key.size() - kSuffix.size()) != kSuffix) return {};
  return QString::fromStdString(L10n::Text(key, lang));
}

QString ForRow(int row, std::string_view lang) {
  if (row < 0 || row >= static_cast<int>(RuleCatalogue::kRuleCount)) return {};
  const auto& rule = RuleCatalogue::Rules()[static_cast<std::size_t>(row)];
  return QString::fromStdString(L10n::RuleDescription(rule.labelKey, lang));
}

}  // namespace RuleDescriptions
