#include "app/startup/field_assist_wiring.h"

#include <thread>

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

}  // namespace

void wire_field_assist(Shell& app, os::Desktop& desktop, const std::shared_ptr<AppState>& state, StateStore& records) {
  install_field_assist(app, records, field_assist_parts(desktop, *state, records));
  const auto record = records.find<FieldAssistRecord>();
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
