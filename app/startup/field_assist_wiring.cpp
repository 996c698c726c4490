#include "app/startup/field_assist_wiring.h"

#include <algorithm>
#include <thread>

#include "app/field_assist/field_assist_gates.h"
#include "app/field_assist/field_assist_loop.h"
#include "app/field_assist/install_field_assist.h"
#include "app/shell/shell.h"
#include "app/shell/state_store.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "app/windows/popup/popup_windows.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_windows.h"
#include "platform/field_reader/field_requests.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/foreground/process_integrity.h"
#include "core/field_matching/field_matching.h"
#include "core/placeholders/local_moment.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_win_events.h"
#include "platform/field_watch/field_watch.h"

namespace qm::app {

namespace {

bool desktop_or_taskbar_class(std::string_view name) {
  return name == "Shell_TrayWnd" || name == "Shell_SecondaryTrayWnd" || name == "Progman" || name == "WorkerW";
}

FieldAssistParts field_assist_parts(os::Desktop& desktop, AppState& state, StateStore& records) {
  FieldAssistParts parts;
  const std::shared_ptr<platform::ForegroundApps> apps = state.platform ? state.platform->foreground_apps : nullptr;
  parts.popup_visible = [popup = std::weak_ptr(records.find<PopupRecord>())] {
    auto held = popup.lock();
    return held && popup_visible(*held);
  };
  parts.foreground_window = [apps]() -> std::optional<std::uint64_t> {
    return apps ? apps->foreground_window() : std::nullopt;
  };
  parts.window_facts = [&desktop, apps](std::uint64_t window) -> std::optional<WindowFacts> {
    if (!apps || !desktop.windows().is_window(window)) return std::nullopt;
    const auto process = apps->process_of_window(window);
    if (!process || *process == 0) return std::nullopt;
    const auto app = apps->app_of_window(window);
    if (!app) return std::nullopt;
    WindowFacts facts;
    facts.process_name = app->name;
    facts.display_name = app->display_name;
    facts.own_process = *process == desktop.processes().get_current_process_id();
    const auto class_name = desktop.windows().get_class_name(window);
    facts.desktop_or_taskbar = class_name && desktop_or_taskbar_class(*class_name);
    const auto integrity = platform::process_integrity_level(desktop.processes(), *process);
    facts.elevated = !integrity || *integrity >= os::kIntegrityHigh;
    return facts;
  };
  parts.keyboard_language = [&desktop](std::uint64_t window) -> std::uint16_t {
    const auto owner = desktop.windows().get_window_thread_process_id(window);
    const std::uint64_t layout = desktop.input().get_keyboard_layout(owner.thread_id);
    return static_cast<std::uint16_t>(layout & 0x3FF);  // the language id's primary language
  };
  parts.find_trigger = [reader = state.platform ? state.platform->urgent_reader : nullptr](
                           std::uint64_t window, std::vector<platform::TriggerCandidate> triggers) -> platform::TriggerScan {
    if (!reader) return platform::trigger_scan::NoTrigger{};
    return platform::request_field_for_assist(*reader, window, std::move(triggers));
  };
  parts.sleep = [&clock = desktop.clock()](std::chrono::milliseconds how_long) { clock.sleep_for(how_long); };
  return parts;
}

// The field watch over the desktop, in the process-wide slot; the exit empties the slot and
// removes the hooks.
std::shared_ptr<platform::FieldWatch> start_field_watch(os::Desktop& desktop, const std::shared_ptr<AppState>& state,
                                                        const std::shared_ptr<FieldAssistRecord>& record) {
  if (!state->platform || !state->platform->foreground_apps) return nullptr;
  auto watch = std::make_shared<platform::FieldWatch>(
      platform::FieldWatchSystem{{desktop.automation(), desktop.com(), desktop.windows(), desktop.processes(),
                                  desktop.threads(), desktop.clock()},
                                 desktop.win_events(),
                                 state->platform->accessible_caret.get()},
      state->platform->foreground_apps);
  const std::weak_ptr<FieldAssistRecord> weak = record;
  watch->allowed = [weak_state = std::weak_ptr(state)] { return field_watch_gate(weak_state); };
  watch->accept_app = [weak](const std::string& name, ControlKind kind) { return field_watch_app_assigned(weak, name, kind); };
  watch->accept_field = [weak, clock = state->clock](const FocusedField& field) {
    return clock && field_watch_field_assigned(weak, *clock, field);
  };
  watch->deliver = [weak](platform::FieldWatchEvent event) { field_watch_send(weak, std::move(event)); };
  watch->extension_connected = field_watch_extension_active;
  platform::set_field_watch_slot(watch);
  state->run->add_stop_step([watch] {
    platform::set_field_watch_slot(nullptr);
    platform::stop_field_watch(*watch);
  });
  return watch;
}

}  // namespace

bool field_watch_gate(const std::weak_ptr<AppState>& state) {
  auto held = state.lock();
  return held && assignments_allowed(*held);
}

bool field_watch_app_assigned(const std::weak_ptr<FieldAssistRecord>& record, const std::string& process_name,
                              ControlKind kind) {
  auto held = record.lock();
  if (!held) return false;
  const auto list = watched_fields(*held);
  return std::ranges::any_of(*list, [&](const WatchedField& entry) {
    return entry.target.fingerprint.control == kind &&
           app_matches(entry.target.process, entry.target.domain.has_value(), process_name);
  });
}

bool field_watch_field_assigned(const std::weak_ptr<FieldAssistRecord>& record, const Clock& clock,
                                const FocusedField& field) {
  auto held = record.lock();
  if (!held) return false;
  const auto list = watched_fields(*held);
  if (list->empty()) return false;
  const LocalMoment now = local_moment(clock.now_ms());
  const std::chrono::year_month_day today{std::chrono::year{now.date.year}, std::chrono::month{now.date.month},
                                          std::chrono::day{now.date.day}};
  return !match_field_assignments(field, *list, today, now.seconds_of_day).empty();
}

void field_watch_send(const std::weak_ptr<FieldAssistRecord>& record, platform::FieldWatchEvent event) {
  if (auto held = record.lock()) (void)post_field_assist(*held, assist_event::FieldNews{std::move(event)});
}

// Until the browser bridge reports its connections, no browser has the extension serving it.
bool field_watch_extension_active(std::uint32_t) { return false; }

void wire_field_assist(Shell& app, os::Desktop& desktop, const std::shared_ptr<AppState>& state, StateStore& records) {
  install_field_assist(app, records, field_assist_parts(desktop, *state, records));
  const auto record = records.find<FieldAssistRecord>();
  if (auto watch = start_field_watch(desktop, state, record)) {
    const std::weak_ptr<platform::FieldWatch> weak = watch;
    record->parts.watch_processes = [weak](std::vector<std::string> processes) {
      if (auto held = weak.lock()) platform::watch_field_focus(*held, std::move(processes));
    };
    record->parts.clear_watch_target = [weak] {
      if (auto held = weak.lock()) platform::clear_watch_target(*held);
    };
    record->parts.refresh_watch = [weak] {
      if (auto held = weak.lock()) platform::field_watch_refresh(*held);
    };
  }
  record->steady_now = [&clock = desktop.clock()] { return clock.steady_now(); };
  FieldAssistReach reach;
  reach.app_state = [weak = std::weak_ptr(state)] { return weak.lock(); };
  reach.record = record;
  reach.assignments = records.find<AssignmentsRecord>();
  std::shared_ptr<FieldAssistThread> thread = FieldAssistThread::start(std::move(reach), record->events);
  if (!thread) return;
  (void)post_field_assist(*record, assist_event::ReloadAssignments{});
  state->run->add_stop_step([thread]() mutable { thread.reset(); });
}

}  // namespace qm::app
