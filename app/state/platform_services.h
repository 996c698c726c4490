#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "base/platform_error.h"

#include "platform/message_thread/message_thread.h"

namespace qm {
class AppIconExtractor;
class ClipPlatform;
class SiteIconFetcher;
class PastePlatform;
class DataProtection;
class PolicyReader;
class SystemHistoryPlatform;
}  // namespace qm

namespace qm::platform {
class AccessibleCaret;
class AltGraphTyping;
class AutostartEntry;
class ClipboardHistorySwitch;
class HotkeySlot;
class ShellShortcuts;
class WinVHook;
class ForegroundApps;
class SystemInfo;
class FileThumbnailer;
class ScreenMonitors;
class ScreenPicker;
class UrgentReader;
struct ExplorerWatchSystem;
}  // namespace qm::platform

namespace qm::app {

// The eight hotkey slots, each named for what its press does and holding its fixed registration
// id; all unbound at start, until the settings are applied.
struct HotkeySlots {
  std::shared_ptr<platform::HotkeySlot> popup;            // id 1, the setting `hotkey`
  std::shared_ptr<platform::HotkeySlot> paste_next;       // id 2
  std::shared_ptr<platform::HotkeySlot> copy_to_queue;    // id 3
  std::shared_ptr<platform::HotkeySlot> cut_to_queue;     // id 6
  std::shared_ptr<platform::HotkeySlot> win_v;            // id 4: Win+V while it is taken over as a hotkey
  std::shared_ptr<platform::HotkeySlot> open_main;        // id 5
  std::shared_ptr<platform::HotkeySlot> field_search;     // id 7
  std::shared_ptr<platform::HotkeySlot> clipboard_quick;  // id 8
};

// A slot and its registration id, in the order the slots are built.
struct HotkeySlotRegistration {
  std::shared_ptr<platform::HotkeySlot> HotkeySlots::*slot;
  int id;
};
inline constexpr std::array<HotkeySlotRegistration, 8> kHotkeySlotRegistrations = {{
    {&HotkeySlots::popup, 1},
    {&HotkeySlots::paste_next, 2},
    {&HotkeySlots::copy_to_queue, 3},
    {&HotkeySlots::cut_to_queue, 6},
    {&HotkeySlots::win_v, 4},
    {&HotkeySlots::open_main, 5},
    {&HotkeySlots::field_search, 7},
    {&HotkeySlots::clipboard_quick, 8},
}};

// The platform service objects of the run: the main message thread's handle, then the shared
// service objects in their build order. Each is used only through its operations.
struct PlatformServices {
  std::optional<platform::MessageThread> message_thread;
  std::shared_ptr<ClipPlatform> clipboard;
  std::shared_ptr<PastePlatform> paste;  // over `clipboard`
  std::shared_ptr<const platform::ClipboardHistorySwitch> clipboard_history_switch;
  std::shared_ptr<SystemHistoryPlatform> system_history;
  HotkeySlots hotkeys;
  std::shared_ptr<platform::ShellShortcuts> shell_shortcuts;
  std::shared_ptr<platform::WinVHook> win_v_hook;  // idle at start
  std::shared_ptr<platform::ForegroundApps> foreground_apps;
  std::shared_ptr<const platform::AutostartEntry> autostart;
  std::shared_ptr<const DataProtection> data_protection;
  std::shared_ptr<platform::SystemInfo> system_info;
  std::shared_ptr<const PolicyReader> policy;
  // The icons' services: website symbols over HTTPS, program icons and file thumbnails through
  // the shell. All three block their caller; never on the event-loop thread.
  std::shared_ptr<SiteIconFetcher> site_icon_fetcher;
  std::shared_ptr<const AppIconExtractor> app_icon_extractor;
  std::shared_ptr<const platform::FileThumbnailer> file_thumbnailer;
  std::shared_ptr<const platform::ScreenMonitors> screen;
  // Where programs that draw their own caret show it; its thread starts with the first question.
  std::shared_ptr<platform::AccessibleCaret> accessible_caret;
  std::shared_ptr<const platform::ScreenPicker> screen_pick;
  // Answers short questions about the focused element of another program within a bounded wait;
  // its thread starts with the first question (the paste's focus check is the first).
  std::shared_ptr<platform::UrgentReader> urgent_reader;
  // What a Ctrl+Alt chord types with AltGr on each installed keyboard layout.
  std::shared_ptr<const platform::AltGraphTyping> alt_graph_typing;
  // What the foreground watch for pasting pictures into folder windows starts on.
  std::shared_ptr<const platform::ExplorerWatchSystem> explorer_watch_system;
  // Asks screen readers to say a text for one of the program's windows; unset: nothing is said.
  std::function<bool(std::uint64_t window, std::string_view text)> announce_for_window;
  // The desktop is a Linux X11 desktop (a display is there): Windows' own features (backdrops,
  // its clipboard history and cloud, folder windows to paste pictures into) are not on it, and the
  // Windows key is the Super key there. False on the simulated desktop.
  bool x11_desktop = false;
  // Opens a folder in the file manager; unset: nothing can be opened.
  std::function<std::expected<void, PlatformError>(const std::filesystem::path& folder)> open_folder;
};

}  // namespace qm::app
