#include "app/startup/bridge_wiring.h"

#include "app/bridge/bridge_record.h"
#include "app/bridge/install_bridge.h"
#include "app/bridge/note_browser.h"
#include "app/commands/settings/apply_settings.h"
#include "app/commands/settings/settings_payload.h"
#include "app/settings/settings_record.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/windows/main/main_window.h"
#include "app/startup/bridge_and_sync_start.h"
#include "app/startup/version.h"
#include "base/json/write.h"
#include "core/settings/app_settings.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_session.h"
#include "os/simulated/system_pipes.h"
#include "platform/autostart/autostart_entry.h"

namespace qm::app {

void install_bridge_wiring(os::Desktop& desktop, AppState& state, StateStore& records) {
  BridgeParts parts;
  parts.system.emplace(platform::BrowserPipeSystem{desktop.pipes(), desktop.processes(), desktop.session()});
  parts.own_program_path = [&processes = desktop.processes()]() -> std::expected<std::string, std::string> {
    auto path = platform::current_exe_text(processes);
    if (!path) return std::unexpected(platform_error_text(path.error()));
    return std::move(*path);
  };
  parts.app_version = version_text();
  install_bridge(state, records, std::move(parts));
}

namespace {

NoteBrowserPorts note_browser_ports(Shell& shell, AppState& state) {
  NoteBrowserPorts ports;
  ports.settings = [&state] { return state.settings; };
  ports.now_seconds = [&state] {
    const TimeMs now = state.clock ? state.clock->now_ms() : system_now_ms();
    return static_cast<std::int64_t>(now / 1000);
  };
  ports.apply_settings = [&shell](const AppSettings& saved) { apply_settings(shell, saved, false); };
  ports.settings_changed = [&shell, &state](const AppSettings&) {
    emit_settings_changed(shell, state, shell.state().find<SettingsApplyRecord>().get());
  };
  ports.emit = [&shell](std::string_view event, const json::Json& payload) {
    (void)shell.emit(EventTarget::all(), event, payload);
  };
  ports.show_main_window = [&shell](const OpenInAppRequest& open) {
    (void)shell.post([&shell, open] {
      MainWindowRequest request;
      if (open.library_place) {
        request.area = MainWindowRequest::Area::Library;
        request.library_place = open.library_place;
      } else if (open.settings_browser) {
        (void)shell.emit(EventTarget::to(std::string(kMainWindowLabel)), "settings:navigate",
                         json::Json{{"section", "browser"}, {"browser", *open.settings_browser}});
      }
      show_main_window(shell, request);
    });
  };
  return ports;
}

}  // namespace

void connect_bridge_start(BridgeStartPorts& ports, const std::shared_ptr<BridgeRecord>& record, Shell& shell,
                          AppState& state) {
  if (!record) return;
  ports.set_bridge_enabled = [record](bool enabled) { record->set_enabled(enabled); };
  ports.install_event_sink = [record, &shell, &state] {
    record->set_sink(note_browser(note_browser_ports(shell, state), *record));
  };
  ports.spawn_browser_bridge = [record] { spawn_browser_bridge(*record); };
}

}  // namespace qm::app
