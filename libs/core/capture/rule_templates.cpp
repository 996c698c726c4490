#include "core/capture/rule_templates.h"

#include <array>

#include "base/utf8.h"

namespace qm {
namespace {

// Secret-key forms of well-known services: a fixed prefix and a run of key characters.
constexpr std::string_view kApiKeyPattern =
    R"(\b(?:sk_live_[0-9A-Za-z]{10,}|xoxb-[0-9A-Za-z-]{16,}|glpat-[0-9A-Za-z_-]{20,}|SG\.[0-9A-Za-z_.-]{20,})"
    R"(|ghp_[0-9A-Za-z]{36,}|github_pat_[0-9A-Za-z_]{40,}|AKIA[0-9A-Z]{16}|AIza[0-9A-Za-z_-]{35}))";

constexpr std::array<RuleTemplate, 6> kRuleTemplates = {{
    {"creditCard", R"(\b(?:[2-6]\d{3}(?:[ -]?\d{4}){3}|3[47]\d{2}[ -]?\d{6}[ -]?\d{5})\b)"},
    {"iban", R"(\b[A-Z]{2}\d{2}(?: ?[A-Z0-9]{4}){3,7}(?: ?[A-Z0-9]{1,3})?\b)"},
    {"email", R"(\b[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}\b)"},
    {"apiKey", kApiKeyPattern},
    {"jwt", R"(\beyJ[A-Za-z0-9_-]*\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+)"},
    {"password", R"((?i)(?:\b|_)(?:password|passwort|kennwort|pwd)['"]?\s*[:=]\s*\S+)"},
}};

constexpr std::string_view kCardNumberRule = R"(^\d{13,19}$)";
constexpr std::string_view kWholeApiKeyRule = R"(^(?:sk_live_|sk-|ghp_|gho_|glpat-|xoxb-|AKIA)[A-Za-z0-9]{32,}$)";

}  // namespace

std::span<const RuleTemplate> rule_templates() { return kRuleTemplates; }

std::optional<RuleTemplate> rule_template_of(std::string_view pattern) {
  for (const RuleTemplate& row : kRuleTemplates) {
    if (row.pattern == pattern) return row;
  }
  return std::nullopt;
}

MaskedBy builtin_pattern_label(const PrivacyRule& rule) {
  if (auto row = rule_template_of(rule.pattern)) return MaskedBy{MaskedBy::Template{std::string(row->id)}};
  return MaskedBy{MaskedBy::Rule{std::string(trim_unicode(rule.note))}};
}

std::string rule_reason_text(const PrivacyRule& rule) {
  const std::string_view note = trim_unicode(rule.note);
  return note.empty() ? rule.pattern : std::string(note);
}

std::vector<PrivacyRule> default_privacy_rules(UiLanguage language) {
  const bool german = language == UiLanguage::De;
  return {
      PrivacyRule{std::string(kCardNumberRule), german ? "Kartennummern" : "Card numbers", PrivacyAction::Discard},
      PrivacyRule{std::string(kWholeApiKeyRule), german ? "API-Keys" : "API keys", PrivacyAction::Discard},
  };
}

}  // namespace qm
