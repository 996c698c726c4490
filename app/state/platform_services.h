#pragma once

#include <array>
#include <memory>
#include <optional>

#include "platform/message_thread/message_thread.h"

namespace qm {
class ClipPlatform;
class DataProtection;
class PolicyReader;
}  // namespace qm

namespace qm::platform {
class AutostartEntry;
class HotkeySlot;
class ShellShortcuts;
class WinVHook;
class ForegroundApps;
class SystemInfo;
}  // namespace qm::platform

namespace qm::app {

// The platform service objects of the run: the main message thread's handle, then the shared
// service objects in their build order. Each is used only through its operations. Objects of
// subsystems still to come have no member yet: the clipboard-history switch and the Windows
// history reader (capture), the paste service (capture), and the application-icon, site-icon and
// file-thumbnail services (icons).
struct PlatformServices {
  std::optional<platform::MessageThread> message_thread;
  std::shared_ptr<ClipPlatform> clipboard;                   // 1
  // 4 - 11: the hotkey slots, ids 1, 2, 3, 6, 4, 5, 7, 8 in this order (each unbound at start).
  std::array<std::shared_ptr<platform::HotkeySlot>, 8> hotkeys;
  std::shared_ptr<platform::ShellShortcuts> shell_shortcuts;  // 12
  std::shared_ptr<platform::WinVHook> win_v_hook;             // 13 (idle at start)
  std::shared_ptr<platform::ForegroundApps> foreground_apps;  // 15
  std::shared_ptr<const platform::AutostartEntry> autostart;  // 19
  std::shared_ptr<const DataProtection> data_protection;      // 20
  std::shared_ptr<platform::SystemInfo> system_info;          // 21
  std::shared_ptr<const PolicyReader> policy;                 // 22
};

}  // namespace qm::app
