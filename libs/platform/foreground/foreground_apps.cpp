#include "platform/foreground/foreground_apps.h"

#include "base/ascii.h"
#include "base/log.h"
#include "base/utf8.h"
#include "os/processes.h"
#include "os/system_errors.h"
#include "os/windows.h"

namespace qm::platform {

namespace {

constexpr const char* kLogTarget = "quillmere_platform_windows::foreground";
constexpr const char* kUnknownName = "Unknown";
constexpr std::uint32_t kPathCapacity = 1024;
constexpr std::uint32_t kLongPathCapacity = 32768;

std::optional<std::string> full_image_path(os::Processes& processes, std::uint64_t handle) {
  auto path = processes.query_full_process_image_name(handle, 0, kPathCapacity);
  if (!path && path.error() == os::kErrorInsufficientBuffer)
    path = processes.query_full_process_image_name(handle, 0, kLongPathCapacity);
  if (!path) return std::nullopt;
  return *path;
}

bool exited(os::Processes& processes, std::uint64_t handle) {
  auto times = processes.get_process_times(handle);
  return times && times->exit != 0;
}

std::mutex g_callback_mutex;
std::shared_ptr<const ForegroundCallback> g_callback;

}  // namespace

ForegroundApps::ForegroundApps(os::Processes& processes, os::Windows& windows, Now now)
    : processes_(processes), windows_(windows), now_(std::move(now)) {}

bool ForegroundApps::fresh(const Entry& entry, std::chrono::steady_clock::time_point now) const {
  if (entry.facts.read_at > now) return true;
  return now - entry.facts.read_at <= kProcessFactsLifetime;
}

std::optional<ProcessFacts> ForegroundApps::foreground_app_info(std::uint32_t process_id) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  auto opened = processes_.open_process(os::kProcessQueryLimitedInformation, false, process_id);
  if (!opened) {
    if (opened.error() == os::kErrorInvalidParameter) {
      cache_.erase(process_id);
      log::get(kLogTarget).debug("process {} exited during lookup", process_id);
      return std::nullopt;
    }
    log::get(kLogTarget).debug("process {} is not accessible: {}", process_id, os::system_error_text(opened.error()));
    // Without a handle there is no creation time to tell an old process from a new one with
    // its id, so the process list is asked again.
    ProcessFacts facts = read_listed(process_id);
    facts.read_at = now;
    store(process_id, Entry{facts, std::nullopt}, now);
    return facts;
  }
  auto times = processes_.get_process_times(*opened);
  std::optional<std::uint64_t> created;
  if (times) created = times->creation;
  if (auto it = cache_.find(process_id); it != cache_.end() && created && it->second.created == created &&
                                         fresh(it->second, now)) {
    processes_.close_handle(*opened);
    return it->second.facts;
  }
  auto facts = read_opened(process_id, *opened);
  processes_.close_handle(*opened);
  if (!facts) {
    cache_.erase(process_id);
    log::get(kLogTarget).debug("process {} exited during lookup", process_id);
    return std::nullopt;
  }
  facts->read_at = now;
  store(process_id, Entry{*facts, created}, now);
  return facts;
}

// The facts from an open process; none when the process ended before they were complete.
std::optional<ProcessFacts> ForegroundApps::read_opened(std::uint32_t, std::uint64_t handle) {
  if (exited(processes_, handle)) return std::nullopt;
  const auto full = full_image_path(processes_, handle);
  std::optional<std::string> device;
  if (!full) {
    if (auto read = processes_.get_process_image_file_name(handle, kPathCapacity)) device = *read;
  }
  ProcessFacts facts;
  if (full) facts.name = process_name_of_path(*full);
  else if (device) facts.name = process_name_of_path(*device);
  if (facts.name.empty()) facts.name = kUnknownName;
  if (!equals_ascii_ci(facts.name, "ApplicationFrameHost")) {
    if (full) {
      auto described = file_description_of(processes_, *full);
      if (described) described = tidy_file_description(*described);
      facts.display_name = described.value_or(facts.name);
      facts.path = *full;
    } else {
      facts.display_name = facts.name;
    }
  }
  if (exited(processes_, handle)) return std::nullopt;
  return facts;
}

ProcessFacts ForegroundApps::read_listed(std::uint32_t process_id) {
  ProcessFacts facts;
  if (auto snapshot = processes_.create_toolhelp32_snapshot(os::kTh32csSnapProcess, 0)) {
    for (auto entry = processes_.process32_first(*snapshot, os::kProcessEntrySize); entry;
         entry = processes_.process32_next(*snapshot, os::kProcessEntrySize)) {
      if (entry->process_id != process_id) continue;
      facts.name = process_name_of_path(entry->exe_file);
      break;
    }
    processes_.close_handle(*snapshot);
  }
  if (trim_unicode(facts.name).empty()) facts.name = kUnknownName;
  facts.display_name = facts.name;
  return facts;
}

void ForegroundApps::store(std::uint32_t process_id, Entry entry, std::chrono::steady_clock::time_point now) {
  cache_.insert_or_assign(process_id, std::move(entry));
  if (cache_.size() <= kProcessFactsSweepAbove) return;
  std::erase_if(cache_, [&](const auto& item) { return !fresh(item.second, now); });
}

std::size_t ForegroundApps::cached_processes() const {
  std::lock_guard lock(mutex_);
  return cache_.size();
}

std::optional<std::uint64_t> ForegroundApps::foreground_window() const {
  const auto window = windows_.get_foreground_window();
  if (window == 0) return std::nullopt;
  return window;
}

std::optional<ProcessFacts> ForegroundApps::foreground_app() {
  auto window = foreground_window();
  if (!window) return std::nullopt;
  return app_of_window(*window);
}

std::optional<std::uint32_t> ForegroundApps::process_of_window(std::uint64_t window) const {
  const auto owner = windows_.get_window_thread_process_id(window);
  if (owner.process_id == 0) return std::nullopt;
  return owner.process_id;
}

std::optional<ProcessFacts> ForegroundApps::app_of_window(std::uint64_t window) {
  auto process = process_of_window(window);
  if (!process) return std::nullopt;
  return foreground_app_info(*process);
}

std::vector<AppWindow> ForegroundApps::list_app_windows() {
  const std::uint32_t own = processes_.get_current_process_id();
  std::vector<AppWindow> windows;
  for (std::uint64_t window : windows_.enum_windows()) {
    if (!windows_.is_window_visible(window)) continue;
    auto process = process_of_window(window);
    if (!process || *process == own) continue;
    if (auto app = foreground_app_info(*process)) windows.push_back({window, *process, std::move(*app)});
  }
  return windows;
}

void set_foreground_callback(std::shared_ptr<const ForegroundCallback> callback) {
  std::lock_guard lock(g_callback_mutex);
  g_callback = std::move(callback);
}

void on_foreground_event(std::optional<std::uint64_t> window) {
  std::shared_ptr<const ForegroundCallback> callback;
  {
    std::lock_guard lock(g_callback_mutex);
    callback = g_callback;
  }
  if (callback && *callback) (*callback)(window);
}

}  // namespace qm::platform
