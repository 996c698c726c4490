#include "core/policy/policy_reader.h"

#include <array>

#include "base/ascii.h"
#include "base/utf8.h"

namespace qm {

namespace {

constexpr std::array<std::string_view, kPolicyValueCount> kNames = {
    "DisableSync",       "DisableWebHost",         "DisableRelay",        "MaxRetentionDays",
    "AdditionalBlockedProcesses", "DisableAutoUpdate", "DisableTelemetry", "DisableExport",
    "DisableSiteIcons",  "DisableAssignments",     "DisableFieldAssignments", "DisableTriggers",
    "DisableBrowserExtension", "DisableExplorerPaste", "UpdateMode",      "SyncReceiveFolder",
    "SyncPhotoFolder",   "SyncHistoryDays",        "SyncSavedOnly",       "SyncHiddenClips",
};

}  // namespace

std::string_view policy_value_name(PolicyValueName name) { return kNames[static_cast<std::size_t>(name)]; }

bool is_it_update_mode(std::string_view text) { return equals_ascii_ci(trim_unicode(text), "it"); }

bool PolicyReader::policy_is_set(PolicyValueName name) const {
  return !std::holds_alternative<PolicyValue::Absent>(policy_value(name).kind);
}

std::optional<bool> PolicyReader::policy_flag(PolicyValueName name) const {
  const PolicyValue value = policy_value(name);
  if (const auto* flag = std::get_if<PolicyValue::Flag>(&value.kind)) return flag->on;
  if (const auto* number = std::get_if<PolicyValue::Number>(&value.kind)) return number->value != 0;
  return std::nullopt;
}

std::vector<std::string> PolicyReader::policy_list(PolicyValueName name) const {
  PolicyValue value = policy_value(name);
  if (auto* list = std::get_if<PolicyValue::List>(&value.kind)) return std::move(list->items);
  if (auto* text = std::get_if<PolicyValue::Text>(&value.kind)) return {std::move(text->text)};
  return {};
}

std::optional<std::string> PolicyReader::policy_text(PolicyValueName name) const {
  PolicyValue value = policy_value(name);
  if (auto* text = std::get_if<PolicyValue::Text>(&value.kind)) return std::move(text->text);
  return std::nullopt;
}

std::optional<std::uint32_t> PolicyReader::policy_number(PolicyValueName name) const {
  const PolicyValue value = policy_value(name);
  if (const auto* number = std::get_if<PolicyValue::Number>(&value.kind)) return number->value;
  return std::nullopt;
}

bool PolicyReader::policy_updates_managed() const {
  if (policy_flag(PolicyValueName::kDisableAutoUpdate) == true) return true;
  const auto mode = policy_text(PolicyValueName::kUpdateMode);
  return mode && is_it_update_mode(*mode);
}

std::optional<std::uint32_t> PolicyReader::policy_max_retention_days() const {
  const auto days = policy_number(PolicyValueName::kMaxRetentionDays);
  if (!days || *days == 0) return std::nullopt;
  return days;
}

}  // namespace qm
