#include "platform/field_watch/field_watch.h"

#include <array>
#include <cstdlib>
#include <span>

#include "base/log.h"
#include "base/platform_error.h"
#include "base/utf8.h"
#include "core/assignments/key_text.h"
#include "os/desktop_clock.h"
#include "os/processes.h"
#include "os/win_events.h"
#include "os/window_constants.h"
#include "os/windows.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/foreground/process_integrity.h"
#include "platform/window/caret_rect.h"

namespace qm::platform {

namespace {

constexpr std::array<std::uint32_t, 4> kFocusEvents = {os::kEventObjectFocus, os::kEventSystemForeground,
                                                       os::kEventSystemMoveSizeStart, os::kEventSystemMinimizeEnd};
constexpr std::array<std::uint32_t, 3> kCaretEvents = {os::kEventObjectLocationChange,
                                                       os::kEventSystemScrollingStart, os::kEventObjectShow};

std::shared_mutex g_slot_mutex;
std::shared_ptr<FieldWatch> g_slot;

std::shared_ptr<FieldWatch> slot_watch() {
  std::shared_lock lock(g_slot_mutex);
  return g_slot;
}

std::uint64_t next_generation(FieldWatch& watch) { return watch.generation->fetch_add(1) + 1; }

void deliver(FieldWatch& watch, FieldWatchEvent event) {
  if (watch.deliver) watch.deliver(std::move(event));
}

TargetState target_state(FieldWatch& watch) {
  std::lock_guard lock(watch.target_mutex);
  return watch.target.state;
}

WatchTarget target_copy(FieldWatch& watch) {
  std::lock_guard lock(watch.target_mutex);
  return watch.target;
}

// One hook per event, in order; the calls that fail are skipped. On the focus thread.
std::vector<os::Hwineventhook> install_hooks(os::WinEvents& events, std::span<const std::uint32_t> set,
                                             std::uint32_t process_id, std::uint32_t flags) {
  std::vector<os::Hwineventhook> installed;
  for (std::uint32_t event : set)
    if (auto hook = events.set_win_event_hook(event, event, field_focus_event, process_id, 0,
                                              os::kWinEventOutOfContext | flags))
      installed.push_back(*hook);
  return installed;
}

// Installs on the focus thread, by an awaited call from elsewhere; a thread that stopped installs
// nothing.
std::vector<os::Hwineventhook> install_on_focus_thread(FieldWatch& watch, const MessageThread& thread,
                                                       std::span<const std::uint32_t> set, std::uint32_t process_id,
                                                       std::uint32_t flags) {
  os::WinEvents& events = watch.system.win_events;
  if (on_message_thread(thread)) return install_hooks(events, set, process_id, flags);
  auto installed = call_and_wait(thread, [&] { return install_hooks(events, set, process_id, flags); });
  if (!installed) return {};
  return std::move(*installed);
}

// Under the hooks lock: the focus thread, started on first need.
std::optional<MessageThread> focus_thread_of(FieldWatch& watch) {
  if (watch.hooks.focus_thread) return watch.hooks.focus_thread;
  auto started =
      spawn_message_thread(watch.system.reader.threads, watch.system.reader.windows, kFieldFocusThread, false);
  if (!started) {
    field_watch_log().warn("input fields are not watched, no thread for the hooks: {}", platform_error_text(started.error()));
    return std::nullopt;
  }
  watch.hooks.focus_thread = std::move(*started);
  return watch.hooks.focus_thread;
}

std::optional<std::uint64_t> root_of(const os::Windows& windows, std::uint64_t window) {
  if (window == 0) return std::nullopt;
  const os::Hwnd root = windows.get_ancestor(window, os::kGaRoot);
  if (root == 0) return std::nullopt;
  return root;
}

// The five conditions under which a focus in this process is worth describing.
bool field_may_be_read(FieldWatch& watch, const std::string& name, std::uint32_t process_id, std::uint64_t started) {
  bool watched = false;
  {
    std::shared_lock lock(watch.watched_mutex);
    watched = !watch.watched_apps.empty() && watch.watched_apps.contains(name);
  }
  return watched && !name.empty() && !app_name_is_opaque(name) && watch.allowed && watch.allowed() &&
         !process_is_elevated(watch, process_id, started);
}

const FocusRequestSender* field_reader_of(FieldWatch& watch) {
  std::call_once(watch.reader_once, [&] {
    FieldReaderHooks hooks{watch.apps, watch.accept_app, watch.accept_field, watch.deliver, watch.generation};
    if (auto started = start_field_reader(watch.system.reader, std::move(hooks))) watch.reader.emplace(std::move(*started));
  });
  return watch.reader ? &*watch.reader : nullptr;
}

bool answers_for(const ProcessEntry& entry, std::uint64_t started, std::chrono::steady_clock::time_point now) {
  return entry.started == started && now - entry.read_at <= kProcessEntryLifetime;
}

bool compute_elevated(FieldWatch& watch, std::uint32_t process_id) {
  if (process_id == 0) return true;
  const std::optional<std::uint32_t> level = process_integrity_level(watch.system.reader.processes, process_id);
  return !level || *level >= os::kIntegrityHigh;
}

// The caret of the target moved: the first place only records, a move along the line is
// CaretMoved, a change of line TargetMoved.
void on_caret_location(FieldWatch& watch, os::Hwnd window) {
  const WatchTarget seen = target_copy(watch);
  if (seen.state == TargetState::None || seen.fixed_caret) return;
  const os::Windows& windows = watch.system.reader.windows;
  if (root_of(windows, window) != seen.window) return;
  if (!watch.allowed || !watch.allowed()) {
    deliver(watch, {FieldWatchEvent::TargetMoved{seen.token}});
    return;
  }
  const std::optional<core::ScreenRect> caret =
      caret_rect_of_window(windows, watch.system.accessible_caret, seen.window);
  if (!caret) return;
  TargetState previous_state;
  core::ScreenRect previous;
  {
    std::lock_guard lock(watch.target_mutex);
    if (watch.target.state == TargetState::None || watch.target.token != seen.token) return;
    previous_state = watch.target.state;
    previous = watch.target.caret;
    watch.target.state = TargetState::Caret;
    watch.target.caret = *caret;
  }
  if (previous_state != TargetState::Caret) return;
  const std::int64_t down = std::abs(static_cast<std::int64_t>(caret->y) - previous.y);
  const std::int64_t across = std::abs(static_cast<std::int64_t>(caret->x) - previous.x);
  if (down <= 1) {
    if (across > 1) deliver(watch, {FieldWatchEvent::CaretMoved{seen.token}});
    return;
  }
  deliver(watch, {FieldWatchEvent::TargetMoved{seen.token}});
}

}  // namespace

log::Logger& field_watch_log() { return log::get("quillmere_platform_windows::field_watch"); }

FieldWatch::FieldWatch(FieldWatchSystem system_in, std::shared_ptr<ForegroundApps> apps_in)
    : system(system_in), apps(std::move(apps_in)) {}

FieldWatch::~FieldWatch() { stop_field_watch(*this); }

std::shared_ptr<FieldWatch> field_watch_slot() { return slot_watch(); }

void set_field_watch_slot(std::shared_ptr<FieldWatch> watch) {
  std::shared_ptr<FieldWatch> previous;
  {
    std::unique_lock lock(g_slot_mutex);
    previous = std::exchange(g_slot, std::move(watch));
  }
  // The old watch may go here, outside the slot's lock.
}

void watch_field_focus(FieldWatch& watch, std::vector<std::string> app_names) {
  std::set<std::string> names;
  for (const std::string& given : app_names) {
    std::string name = unicode_lower(trim_unicode(given));
    if (name.ends_with(".exe")) name.resize(name.size() - 4);
    if (!name.empty()) names.insert(std::move(name));
  }
  const bool watching = !names.empty();
  {
    std::unique_lock lock(watch.watched_mutex);
    watch.watched_apps = std::move(names);
  }
  if (!watching) {
    {
      std::lock_guard lock(watch.target_mutex);
      watch.target.state = TargetState::None;
    }
    stop_field_watch(watch);
    return;
  }
  std::lock_guard lock(watch.hooks_mutex);
  if (!watch.hooks.focus_hooks.empty()) return;
  const std::optional<MessageThread> thread = focus_thread_of(watch);
  if (!thread) return;
  watch.hooks.focus_hooks = install_on_focus_thread(watch, *thread, kFocusEvents, 0, os::kWinEventSkipOwnProcess);
  if (watch.hooks.focus_hooks.size() < kFocusEvents.size())
    field_watch_log().warn("{} of {} focus hooks installed", watch.hooks.focus_hooks.size(), kFocusEvents.size());
}

void set_watch_target(FieldWatch& watch, std::uint32_t process_id, std::uint64_t window,
                      std::optional<core::ScreenRect> caret, std::uint64_t token, bool fixed_caret) {
  if (process_id == 0 || window == 0) return;
  {
    std::lock_guard lock(watch.target_mutex);
    watch.target = WatchTarget{window, token, caret ? TargetState::Caret : TargetState::NoCaret,
                               caret.value_or(core::ScreenRect{}), fixed_caret};
  }
  std::lock_guard lock(watch.hooks_mutex);
  if (watch.hooks.hooked_process == process_id && !watch.hooks.caret_hooks.empty()) return;
  unhook_on_focus_thread(watch.system.win_events, watch.hooks.focus_thread,
                         std::exchange(watch.hooks.caret_hooks, {}));
  watch.hooks.hooked_process = 0;
  const std::optional<MessageThread> thread = focus_thread_of(watch);
  if (!thread) return;
  watch.hooks.caret_hooks = install_on_focus_thread(watch, *thread, kCaretEvents, process_id, 0);
  watch.hooks.hooked_process = process_id;
}

void clear_watch_target(FieldWatch& watch) {
  {
    std::lock_guard lock(watch.target_mutex);
    watch.target.state = TargetState::None;
  }
  std::lock_guard lock(watch.hooks_mutex);
  std::vector<os::Hwineventhook> taken = std::exchange(watch.hooks.caret_hooks, {});
  watch.hooks.hooked_process = 0;
  unhook_on_focus_thread(watch.system.win_events, watch.hooks.focus_thread, std::move(taken));
}

void field_watch_refresh(FieldWatch& watch) {
  on_focus_changed(watch, watch.apps ? watch.apps->foreground_window() : std::nullopt);
}

void report_page_field(FieldWatch& watch, std::uint64_t window, std::unique_ptr<FocusedField> field) {
  const std::uint64_t generation = next_generation(watch);
  const TargetState state = target_state(watch);
  const os::Windows& windows = watch.system.reader.windows;
  if (window != 0 && windows.is_window(window)) {
    const std::uint32_t process_id = windows.get_window_thread_process_id(window).process_id;
    if (process_id != 0) {
      const std::uint64_t started = process_start_time(watch.system.reader.processes, process_id);
      const std::string name = process_name_of(watch, process_id, started, window);
      if (field_may_be_read(watch, name, process_id, started)) {
        if (field)
          deliver(watch, {FieldWatchEvent::Found{generation, window, std::move(field)}});
        else
          deliver(watch, {FieldWatchEvent::NoField{generation}});
        return;
      }
    }
  }
  if (state != TargetState::None) deliver(watch, {FieldWatchEvent::NoField{generation}});
}

void stop_field_watch(FieldWatch& watch) {
  std::lock_guard lock(watch.hooks_mutex);
  std::vector<os::Hwineventhook> taken = std::exchange(watch.hooks.focus_hooks, {});
  for (os::Hwineventhook hook : std::exchange(watch.hooks.caret_hooks, {})) taken.push_back(hook);
  watch.hooks.hooked_process = 0;
  unhook_on_focus_thread(watch.system.win_events, watch.hooks.focus_thread, std::move(taken));
}

void on_focus_changed(FieldWatch& watch, std::optional<std::uint64_t> window) {
  const os::Windows& windows = watch.system.reader.windows;
  std::optional<std::uint64_t> root;
  std::uint32_t process_id = 0;
  if (window)
    if (auto found = root_of(windows, *window); found && windows.is_window(*found)) {
      process_id = windows.get_window_thread_process_id(*found).process_id;
      if (process_id != 0) root = found;
    }

  if (root && watch.extension_connected && watch.extension_connected(process_id)) {
    {
      std::lock_guard lock(watch.target_mutex);
      if (watch.target.state == TargetState::None || watch.target.fixed_caret) return;
    }
    deliver(watch, {FieldWatchEvent::NoField{next_generation(watch)}});
    return;
  }

  const std::uint64_t generation = next_generation(watch);
  const TargetState state = target_state(watch);
  if (!root) {
    if (state != TargetState::None) deliver(watch, {FieldWatchEvent::NoField{generation}});
    return;
  }
  // The program's own windows: the generation moved on, so a pending reading is dropped.
  if (process_id == watch.system.reader.processes.get_current_process_id()) return;

  const std::uint64_t started = process_start_time(watch.system.reader.processes, process_id);
  const std::string name = process_name_of(watch, process_id, started, *root);
  if (field_may_be_read(watch, name, process_id, started)) {
    if (const FocusRequestSender* reader = field_reader_of(watch)) reader->send({generation, *root, false, false});
    return;
  }
  if (state != TargetState::None) deliver(watch, {FieldWatchEvent::NoField{generation}});
}

void field_focus_event(std::uint64_t, std::uint32_t event, std::uint64_t window, std::int32_t id_object,
                       std::int32_t id_child, std::uint32_t, std::uint32_t) {
  const std::shared_ptr<FieldWatch> held = slot_watch();
  if (!held) return;
  FieldWatch& watch = *held;
  const os::Windows& windows = watch.system.reader.windows;
  const std::optional<std::uint64_t> given = window == 0 ? std::nullopt : std::optional<std::uint64_t>(window);
  switch (event) {
    case os::kEventSystemForeground:
      deliver(watch, {FieldWatchEvent::ForegroundChanged{window}});
      on_focus_changed(watch, given);
      return;
    case os::kEventObjectFocus: on_focus_changed(watch, given); return;
    case os::kEventSystemMoveSizeStart:
    case os::kEventSystemMinimizeEnd: {
      const WatchTarget target = target_copy(watch);
      if (target.state != TargetState::None && given && root_of(windows, window) == target.window)
        deliver(watch, {FieldWatchEvent::TargetMoved{target.token}});
      return;
    }
    case os::kEventSystemScrollingStart: {
      const WatchTarget target = target_copy(watch);
      if (target.state != TargetState::None) deliver(watch, {FieldWatchEvent::TargetMoved{target.token}});
      return;
    }
    case os::kEventObjectShow: {
      const WatchTarget target = target_copy(watch);
      if (target.state == TargetState::None || id_object != 0 || id_child != 0 || window == target.window) return;
      if (window != 0 && windows.get_ancestor(window, os::kGaRoot) == window &&
          windows.get_ancestor(window, os::kGaRootOwner) == target.window)
        deliver(watch, {FieldWatchEvent::TargetMoved{target.token}});
      return;
    }
    case os::kEventObjectLocationChange: {
      if (id_object == os::kObjidCaret) {
        on_caret_location(watch, window);
        return;
      }
      const WatchTarget target = target_copy(watch);
      if (target.state != TargetState::None && id_object == os::kObjidWindow && window == target.window)
        deliver(watch, {FieldWatchEvent::TargetMoved{target.token}});
      return;
    }
    default: return;
  }
}

std::uint64_t process_start_time(os::Processes& processes, std::uint32_t process_id) {
  auto opened = processes.open_process(os::kProcessQueryLimitedInformation, false, process_id);
  if (!opened) return 0;
  auto times = processes.get_process_times(*opened);
  (void)processes.close_handle(*opened);
  return times ? times->creation : 0;
}

std::string process_name_of(FieldWatch& watch, std::uint32_t process_id, std::uint64_t started,
                            std::uint64_t window) {
  const os::DesktopClock& clock = watch.system.reader.clock;
  {
    std::lock_guard lock(watch.cache_mutex);
    if (auto it = watch.process_cache.find(process_id);
        it != watch.process_cache.end() && answers_for(it->second, started, clock.steady_now()))
      return it->second.name;
  }
  const std::optional<ProcessFacts> facts = watch.apps ? watch.apps->app_of_window(window) : std::nullopt;
  std::string name = facts ? unicode_lower(facts->name) : std::string();
  const auto now = clock.steady_now();
  std::lock_guard lock(watch.cache_mutex);
  if (watch.process_cache.size() >= kProcessCacheLimit) {
    std::erase_if(watch.process_cache,
                  [&](const auto& entry) { return now - entry.second.read_at > kProcessEntryLifetime; });
    if (watch.process_cache.size() >= kProcessCacheLimit) watch.process_cache.clear();
  }
  watch.process_cache[process_id] = ProcessEntry{name, now, started, Elevation::Unknown};
  return name;
}

bool process_is_elevated(FieldWatch& watch, std::uint32_t process_id, std::uint64_t started) {
  const auto now = watch.system.reader.clock.steady_now();
  {
    std::lock_guard lock(watch.cache_mutex);
    auto it = watch.process_cache.find(process_id);
    if (it != watch.process_cache.end() && answers_for(it->second, started, now) &&
        it->second.elevated != Elevation::Unknown)
      return it->second.elevated == Elevation::Yes;
  }
  // The integrity read opens the process, so it runs outside the cache's lock.
  const bool elevated = compute_elevated(watch, process_id);
  std::lock_guard lock(watch.cache_mutex);
  if (auto it = watch.process_cache.find(process_id);
      it != watch.process_cache.end() && answers_for(it->second, started, now))
    it->second.elevated = elevated ? Elevation::Yes : Elevation::No;
  return elevated;
}

void unhook_on_focus_thread(os::WinEvents& events, const std::optional<MessageThread>& focus_thread,
                            std::vector<os::Hwineventhook> hooks) {
  if (!focus_thread || hooks.empty()) return;
  auto unhook = [&events, &hooks] {
    for (os::Hwineventhook hook : hooks) (void)events.unhook_win_event(hook);
  };
  if (on_message_thread(*focus_thread)) {
    unhook();
    return;
  }
  // A thread that stopped took its hooks with it; nothing is left to remove.
  (void)run_on_message_thread(*focus_thread, unhook);
}

}  // namespace qm::platform
