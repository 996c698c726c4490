#include "platform/policy/registry_policy_reader.h"

#include <array>

#include "base/utf16.h"
#include "base/utf8.h"
#include "platform/registry/registry_access.h"

namespace qm::platform {

namespace {

// How a value's stored form becomes its answer.
enum class Rule {
  kFlagOrAbsent,    // REG_DWORD: Flag true when non-zero; Absent when 0
  kFlag,            // REG_DWORD: Flag, false when 0
  kNumber,          // REG_DWORD: Number, 0 included
  kNumberOrAbsent,  // REG_DWORD: Number when non-zero; Absent when 0
  kList,            // REG_MULTI_SZ: the non-empty entries in stored order
  kItText,          // REG_SZ: Text as stored only when it is "it"
  kNonBlankText,    // REG_SZ: Text as stored when something is left after trimming
};

struct PolicyRow {
  PolicyValueName name;
  Rule rule;
};

using N = PolicyValueName;
constexpr std::array<PolicyRow, kPolicyValueCount> kPolicyTable = {{
    {N::kDisableSync, Rule::kFlagOrAbsent},
    {N::kDisableWebHost, Rule::kFlagOrAbsent},
    {N::kDisableRelay, Rule::kFlag},
    {N::kMaxRetentionDays, Rule::kNumber},
    {N::kAdditionalBlockedProcesses, Rule::kList},
    {N::kDisableAutoUpdate, Rule::kFlagOrAbsent},
    {N::kDisableTelemetry, Rule::kFlagOrAbsent},
    {N::kDisableExport, Rule::kFlagOrAbsent},
    {N::kDisableSiteIcons, Rule::kFlagOrAbsent},
    {N::kDisableAssignments, Rule::kFlagOrAbsent},
    {N::kDisableFieldAssignments, Rule::kFlagOrAbsent},
    {N::kDisableTriggers, Rule::kFlagOrAbsent},
    {N::kDisableBrowserExtension, Rule::kFlagOrAbsent},
    {N::kDisableExplorerPaste, Rule::kFlagOrAbsent},
    {N::kUpdateMode, Rule::kItText},
    {N::kSyncReceiveFolder, Rule::kNonBlankText},
    {N::kSyncPhotoFolder, Rule::kNonBlankText},
    {N::kSyncHistoryDays, Rule::kNumberOrAbsent},
    {N::kSyncSavedOnly, Rule::kFlag},
    {N::kSyncHiddenClips, Rule::kFlag},
}};

static_assert([] {
  for (std::size_t i = 0; i < kPolicyTable.size(); ++i)
    if (static_cast<std::size_t>(kPolicyTable[i].name) != i) return false;
  return true;
}(), "the table lists every policy value in order");

PolicyValue from_dword(std::uint32_t number, Rule rule) {
  switch (rule) {
    case Rule::kFlagOrAbsent: return number ? PolicyValue{PolicyValue::Flag{true}} : PolicyValue{};
    case Rule::kFlag: return {PolicyValue::Flag{number != 0}};
    case Rule::kNumber: return {PolicyValue::Number{number}};
    default: return number ? PolicyValue{PolicyValue::Number{number}} : PolicyValue{};
  }
}

PolicyValue from_multi_sz(const Bytes& bytes) {
  PolicyValue::List list;
  const std::u16string units = utf16_from_le_bytes(bytes);
  std::size_t start = 0;
  while (start <= units.size()) {
    std::size_t end = units.find(u'\0', start);
    if (end == std::u16string::npos) end = units.size();
    if (end > start) list.items.push_back(utf8_from_utf16(std::u16string_view(units).substr(start, end - start)));
    start = end + 1;
  }
  return {std::move(list)};
}

PolicyValue from_sz(std::string text, Rule rule) {
  const std::string_view trimmed = trim_unicode(text);
  const bool kept = rule == Rule::kItText ? is_it_update_mode(trimmed) : !trimmed.empty();
  if (!kept) return {};
  return {PolicyValue::Text{std::move(text)}};
}

}  // namespace

PolicyValue RegistryPolicyReader::policy_value(PolicyValueName name) const {
  const PolicyRow& row = kPolicyTable[static_cast<std::size_t>(name)];
  const std::string_view value_name = qm::policy_value_name(name);
  constexpr auto kRoot = RegistryRoot::kLocalMachine;
  switch (row.rule) {
    case Rule::kList: {
      auto bytes = reg_get_value(registry_, kRoot, kPolicyKeyPath, value_name, kRestrictMultiSz, false);
      return bytes ? from_multi_sz(*bytes) : PolicyValue{};
    }
    case Rule::kItText:
    case Rule::kNonBlankText: {
      auto text = reg_get_string(registry_, kRoot, kPolicyKeyPath, value_name, false);
      return text ? from_sz(std::move(*text), row.rule) : PolicyValue{};
    }
    default: {
      auto bytes = reg_get_value(registry_, kRoot, kPolicyKeyPath, value_name, kRestrictDword, false);
      if (!bytes || bytes->size() < 4) return {};
      const std::uint32_t number = (*bytes)[0] | ((*bytes)[1] << 8) | ((*bytes)[2] << 16) |
                                   (static_cast<std::uint32_t>((*bytes)[3]) << 24);
      return from_dword(number, row.rule);
    }
  }
}

}  // namespace qm::platform
