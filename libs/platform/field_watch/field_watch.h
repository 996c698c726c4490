#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/assignments/focused_field.h"
#include "core/placement/screen_geometry.h"
#include "platform/automation/automation_context.h"
#include "platform/field_reader/field_reader.h"
#include "platform/message_thread/message_thread.h"

namespace qm::log {
class Logger;
}  // namespace qm::log

namespace qm::os {
class Processes;
class WinEvents;
}  // namespace qm::os

namespace qm::platform {

class AccessibleCaret;
class ForegroundApps;

// The field watch's log ("quillmere_platform_windows::field_watch").
log::Logger& field_watch_log();

// The name of the message thread every hook of the watch lives on.
inline constexpr const char* kFieldFocusThread = "quillmere-field-focus";

// What the watch calls of the system: the reader thread's calls, the hooks, and the accessible
// caret (none: only system carets are followed).
struct FieldWatchSystem {
  AutomationSystem reader;
  os::WinEvents& win_events;
  AccessibleCaret* accessible_caret = nullptr;
};

// The window whose field field assist serves now.
enum class TargetState : std::uint8_t { None, NoCaret, Caret };
struct WatchTarget {
  std::uint64_t window = 0;  // top-level
  std::uint64_t token = 0;   // carried back in TargetMoved and CaretMoved
  TargetState state = TargetState::None;
  core::ScreenRect caret;  // in state Caret
  // Caret moves are not followed (a page field the extension reported has no caret to follow).
  bool fixed_caret = false;
};

// What the watch knows of a process, for 60 s and only while its creation time is the same.
enum class Elevation : std::uint8_t { Unknown, Yes, No };
struct ProcessEntry {
  std::string name;  // lower case, may be empty
  std::chrono::steady_clock::time_point read_at;
  std::uint64_t started = 0;  // creation time (FILETIME); 0 unknown
  Elevation elevated = Elevation::Unknown;
};
inline constexpr std::chrono::seconds kProcessEntryLifetime{60};
inline constexpr std::size_t kProcessCacheLimit = 256;

// The hooks the watch keeps, on its focus thread.
struct FieldWatchHooks {
  std::vector<std::uint64_t> focus_hooks;
  std::vector<std::uint64_t> caret_hooks;
  std::optional<MessageThread> focus_thread;
  std::uint32_t hooked_process = 0;  // 0: none
};

// What happens around the input fields of watched programs: focus entering and leaving them (the
// field reader describes what it entered), the target's window and caret moving, another window
// coming to the front. One per application; the start fills the callbacks before the watch is
// shared and puts it in the process-wide slot, where the hook procedure finds it. Each lock below
// is taken alone; the target's is never held while calling out.
struct FieldWatch {
  FieldWatch(FieldWatchSystem system, std::shared_ptr<ForegroundApps> apps);
  ~FieldWatch();
  FieldWatch(const FieldWatch&) = delete;
  FieldWatch& operator=(const FieldWatch&) = delete;

  FieldWatchSystem system;
  std::shared_ptr<ForegroundApps> apps;
  // Whether input-field assignments are allowed at all (group policy).
  std::function<bool()> allowed;
  std::function<bool(const std::string& process_name, ControlKind kind)> accept_app;
  std::function<bool(const FocusedField& field)> accept_field;
  // Called from several threads at once.
  std::function<void(FieldWatchEvent event)> deliver;
  // The browser extension serves this browser process: its fields come through
  // `report_page_field`, never read here.
  std::function<bool(std::uint32_t process_id)> extension_connected;
  std::shared_ptr<std::atomic<std::uint64_t>> generation = std::make_shared<std::atomic<std::uint64_t>>(0);

  std::shared_mutex watched_mutex;
  std::set<std::string> watched_apps;
  std::mutex cache_mutex;
  std::map<std::uint32_t, ProcessEntry> process_cache;
  std::mutex target_mutex;
  WatchTarget target;
  std::once_flag reader_once;
  std::optional<FocusRequestSender> reader;  // none when it could not start
  std::mutex hooks_mutex;
  FieldWatchHooks hooks;
};

// The process-wide slot the hook procedure reads; none empties it.
void set_field_watch_slot(std::shared_ptr<FieldWatch> watch);
std::shared_ptr<FieldWatch> field_watch_slot();

// Replaces the watched programs (trimmed, lower-cased, one ".exe" dropped) and installs the four
// focus hooks, or, for an empty list, clears the target without an event and removes every hook.
void watch_field_focus(FieldWatch& watch, std::vector<std::string> app_names);
// Field assist serves a field of `window`: the caret (when known) is followed, with caret hooks on
// the process unless it already has them.
void set_watch_target(FieldWatch& watch, std::uint32_t process_id, std::uint64_t window,
                      std::optional<core::ScreenRect> caret, std::uint64_t token, bool fixed_caret);
void clear_watch_target(FieldWatch& watch);
// Looks at the foreground window again, as though the focus had just moved there.
void field_watch_refresh(FieldWatch& watch);
// A web page's field as the browser extension reports it (none: no usable field).
void report_page_field(FieldWatch& watch, std::uint64_t window, std::unique_ptr<FocusedField> field);
// Removes every hook.
void stop_field_watch(FieldWatch& watch);
void on_focus_changed(FieldWatch& watch, std::optional<std::uint64_t> window);

// The hook procedure of every hook.
void field_focus_event(std::uint64_t hook, std::uint32_t event, std::uint64_t window, std::int32_t id_object,
                       std::int32_t id_child, std::uint32_t event_thread, std::uint32_t event_time);

// The process's creation time; 0 when it cannot be read.
std::uint64_t process_start_time(os::Processes& processes, std::uint32_t process_id);
// Lower case, from the cache while it answers for the same process.
std::string process_name_of(FieldWatch& watch, std::uint32_t process_id, std::uint64_t started,
                            std::uint64_t window);
// High integrity or above, or unreadable; kept with the process's cache entry.
bool process_is_elevated(FieldWatch& watch, std::uint32_t process_id, std::uint64_t started);
// Removes hooks on the thread that installed them; a stopped thread's hooks are abandoned.
void unhook_on_focus_thread(os::WinEvents& events, const std::optional<MessageThread>& focus_thread,
                            std::vector<std::uint64_t> hooks);

}  // namespace qm::platform
