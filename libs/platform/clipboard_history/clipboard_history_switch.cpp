#include "platform/clipboard_history/clipboard_history_switch.h"

#include <cstdint>
#include <optional>

#include "base/expected_macros.h"
#include "base/log.h"
#include "platform/registry/registry_access.h"

namespace qm::platform {

namespace {

constexpr const char* kEnable = "EnableClipboardHistory";
constexpr const char* kCloud = "EnableCloudClipboard";
constexpr const char* kAllowHistory = "AllowClipboardHistory";
constexpr const char* kAllowCrossDevice = "AllowCrossDeviceClipboard";
constexpr const char* kRemembered = "SwitchedOffClipboardHistory";

log::Logger& switch_log() { return log::get("quillmere_platform_windows::clipboard_history"); }

// A REG_DWORD as its first four bytes, little-endian; absent when missing, of another type or
// shorter.
std::optional<std::uint32_t> read_dword(os::Registry& registry, RegistryRoot root, const char* key,
                                        const char* name) {
  auto bytes = reg_get_value(registry, root, key, name, kRestrictDword, false);
  if (!bytes || bytes->size() < 4) return std::nullopt;
  return static_cast<std::uint32_t>((*bytes)[0]) | static_cast<std::uint32_t>((*bytes)[1]) << 8 |
         static_cast<std::uint32_t>((*bytes)[2]) << 16 | static_cast<std::uint32_t>((*bytes)[3]) << 24;
}

std::expected<void, PlatformError> write_dword(os::Registry& registry, const char* key, const char* name,
                                               std::uint32_t value) {
  const std::uint8_t data[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  return reg_set_value(registry, key, name, kTypeDword, ByteView(data, 4));
}

}  // namespace

ClipboardHistoryState ClipboardHistorySwitch::clipboard_history_state() const {
  const auto cross_device = read_dword(registry_, RegistryRoot::kLocalMachine, kPolicyKey, kAllowCrossDevice);
  const bool cross_device_allowed = !cross_device || *cross_device != 0;
  const auto cloud = read_dword(registry_, RegistryRoot::kCurrentUser, kSystemKey, kCloud);
  ClipboardHistoryState state;
  state.cloud = cloud && *cloud != 0 && cross_device_allowed;
  if (const auto policy = read_dword(registry_, RegistryRoot::kLocalMachine, kPolicyKey, kAllowHistory)) {
    state.enabled = *policy != 0;
    state.managed = true;
    return state;
  }
  const auto enabled = read_dword(registry_, RegistryRoot::kCurrentUser, kSystemKey, kEnable);
  state.enabled = enabled && *enabled != 0;
  return state;
}

std::expected<void, PlatformError> ClipboardHistorySwitch::set_clipboard_history_enabled(bool on) const {
  QM_TRY(write_dword(registry_, kSystemKey, kEnable, on ? 1 : 0));
  switch_log().info("Windows clipboard history set to {}", on);
  return {};
}

std::expected<bool, PlatformError> ClipboardHistorySwitch::switch_off_clipboard_history() const {
  const ClipboardHistoryState state = clipboard_history_state();
  const auto enabled = read_dword(registry_, RegistryRoot::kCurrentUser, kSystemKey, kEnable);
  if (!enabled || *enabled == 0 || state.managed) return false;
  QM_TRY(write_dword(registry_, kOwnKey, kRemembered, *enabled));
  QM_TRY(write_dword(registry_, kSystemKey, kEnable, 0));
  switch_log().info("Windows clipboard history switched off for Quillmere to take over");
  return true;
}

std::expected<void, PlatformError> ClipboardHistorySwitch::forget_clipboard_history_switch() const {
  if (!read_dword(registry_, RegistryRoot::kCurrentUser, kOwnKey, kRemembered)) return {};
  return reg_delete_value(registry_, kOwnKey, kRemembered);
}

std::expected<bool, PlatformError> ClipboardHistorySwitch::restore_clipboard_history() const {
  const auto remembered = read_dword(registry_, RegistryRoot::kCurrentUser, kOwnKey, kRemembered);
  if (!remembered) return false;
  const auto enabled = read_dword(registry_, RegistryRoot::kCurrentUser, kSystemKey, kEnable);
  if (*remembered != 0 && enabled && *enabled == 0) {
    QM_TRY(write_dword(registry_, kSystemKey, kEnable, *remembered));
    QM_TRY(reg_delete_value(registry_, kOwnKey, kRemembered));
    switch_log().info("Windows clipboard history switched back on as it was before Quillmere");
    return true;
  }
  QM_TRY(reg_delete_value(registry_, kOwnKey, kRemembered));
  return false;
}

}  // namespace qm::platform
