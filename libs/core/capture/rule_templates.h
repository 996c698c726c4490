#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/app_settings.h"
#include "core/store/clips/masked_by.h"

namespace qm {

// A built-in sensitive-data pattern the settings offer as a rule; it acts only as a user's rule
// whose pattern is byte for byte its text.
struct RuleTemplate {
  std::string_view id;
  std::string_view pattern;
};

std::span<const RuleTemplate> rule_templates();
// The template whose pattern text is exactly this one.
std::optional<RuleTemplate> rule_template_of(std::string_view pattern);

// `template` with the template id for a template rule, else `rule` with the trimmed note.
MaskedBy builtin_pattern_label(const PrivacyRule& rule);
// The note when it is not blank, else the pattern.
std::string rule_reason_text(const PrivacyRule& rule);
// The rules stored at the first run when there are none: card numbers and API keys, discarded,
// named in the language the program speaks.
std::vector<PrivacyRule> default_privacy_rules(UiLanguage language = UiLanguage::De);

}  // namespace qm
