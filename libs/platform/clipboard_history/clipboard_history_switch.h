#pragma once

#include <expected>

#include "base/platform_error.h"

namespace qm::os {
class Registry;
}

namespace qm::platform {

// Whether the system's own clipboard history is on, whether a policy decides that, and whether
// the cloud clipboard is in effect.
struct ClipboardHistoryState {
  bool enabled = false;
  bool managed = false;
  bool cloud = false;
  bool operator==(const ClipboardHistoryState&) const = default;
};

// The switch of the system's clipboard history in the user's registry. When the program takes
// the history's place it switches the system's off and remembers the user's value under its own
// key, so that it switches it back on only when it was the one that switched it off. Immutable;
// any thread may call it.
class ClipboardHistorySwitch {
 public:
  static constexpr const char* kSystemKey = "Software\\Microsoft\\Clipboard";
  static constexpr const char* kOwnKey = "Software\\Quillmere";
  static constexpr const char* kPolicyKey = "SOFTWARE\\Policies\\Microsoft\\Windows\\System";

  explicit ClipboardHistorySwitch(os::Registry& registry) : registry_(registry) {}

  // Never fails: values that cannot be read count as absent.
  ClipboardHistoryState clipboard_history_state() const;
  std::expected<void, PlatformError> set_clipboard_history_enabled(bool on) const;
  // Whether the program switched the history off now; false, writing nothing, when it was off
  // already or a policy decides it.
  std::expected<bool, PlatformError> switch_off_clipboard_history() const;
  std::expected<void, PlatformError> forget_clipboard_history_switch() const;
  // Whether the program switched the history back on now: only when it switched it off and the
  // history is still off; the remembered value goes in every case.
  std::expected<bool, PlatformError> restore_clipboard_history() const;

 private:
  os::Registry& registry_;
};

}  // namespace qm::platform
