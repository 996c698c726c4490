#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm {

// The group-policy values an administrator may set, in the order of their table.
enum class PolicyValueName : std::uint8_t {
  kDisableSync,
  kDisableWebHost,
  kDisableRelay,
  kMaxRetentionDays,
  kAdditionalBlockedProcesses,
  kDisableAutoUpdate,
  kDisableTelemetry,
  kDisableExport,
  kDisableSiteIcons,
  kDisableAssignments,
  kDisableFieldAssignments,
  kDisableTriggers,
  kDisableBrowserExtension,
  kDisableExplorerPaste,
  kUpdateMode,
  kSyncReceiveFolder,
  kSyncPhotoFolder,
  kSyncHistoryDays,
  kSyncSavedOnly,
  kSyncHiddenClips,
};
inline constexpr std::size_t kPolicyValueCount = 20;

// The value's name as the policy key stores it ("DisableSync").
std::string_view policy_value_name(PolicyValueName name);

// One policy's answer.
struct PolicyValue {
  struct Absent {
    friend bool operator==(const Absent&, const Absent&) = default;
  };
  struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Flag {
    bool on = false;
    friend bool operator==(const Flag&, const Flag&) = default;
  };
  struct Number {
    std::uint32_t value = 0;
    friend bool operator==(const Number&, const Number&) = default;
  };
  struct List {
    std::vector<std::string> items;
    friend bool operator==(const List&, const List&) = default;
  };
  std::variant<Absent, Text, Flag, Number, List> kind;
  friend bool operator==(const PolicyValue&, const PolicyValue&) = default;
};

// What the administrator allowed: a value set by policy overrides the user's setting of the same
// meaning wherever a caller consults it. Every question reads the policy anew, so a changed
// policy applies at the next one. Implemented by the platform services.
class PolicyReader {
 public:
  virtual ~PolicyReader() = default;

  virtual PolicyValue policy_value(PolicyValueName name) const = 0;

  // True when the answer is not Absent.
  bool policy_is_set(PolicyValueName name) const;
  // A Flag's value, or whether a Number is not 0; none for the other answers.
  std::optional<bool> policy_flag(PolicyValueName name) const;
  // A List, or a Text as a list of one; empty for the other answers.
  std::vector<std::string> policy_list(PolicyValueName name) const;
  std::optional<std::string> policy_text(PolicyValueName name) const;
  std::optional<std::uint32_t> policy_number(PolicyValueName name) const;
  // Updates are the administrator's: automatic updates are switched off, or the update mode is
  // "it" (in any letter case, white space around it ignored).
  bool policy_updates_managed() const;
  // The retention limit in days; none when unset or 0.
  std::optional<std::uint32_t> policy_max_retention_days() const;
};

// Whether a text is "it" once trimmed of white space, comparing ASCII letters without case.
bool is_it_update_mode(std::string_view text);

}  // namespace qm
