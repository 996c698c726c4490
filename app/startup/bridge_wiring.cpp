#include "app/startup/bridge_wiring.h"

#include "app/bridge/bridge_record.h"
#include "app/bridge/install_bridge.h"
#include "app/bridge/note_browser.h"
#include "app/bridge/site_icon_asks.h"
#include "app/capture/capture_record.h"
#include "app/icons/icons_record.h"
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
#include "core/capture/capture_host.h"
#include "os/simulated/simulated_registry.h"
#include "os/simulated/simulated_system_shell.h"
#include "platform/autostart/autostart_entry.h"
#include "platform/browsers/installed_browsers.h"
#include "platform/browsers/program_start.h"
#include "platform/extension_presence/extension_presence.h"
#include "platform/native_host/native_host.h"
#include "platform/shell_apps/default_browser.h"

namespace qm::app {

namespace {

BrowserSystem browser_system(os::Desktop& desktop, const std::filesystem::path& data_dir) {
  BrowserSystem system;
  system.start_menu_browsers = [&desktop] {
    std::vector<StartMenuBrowser> browsers;
    for (auto& browser : platform::list_start_menu_browsers(desktop.registry()))
      browsers.push_back({std::move(browser.exe), std::move(browser.name), std::move(browser.path)});
    return browsers;
  };
  system.default_https_program = [&desktop]() -> std::optional<std::string> {
    auto browser = platform::default_browser_app(desktop.shell(), desktop.processes());
    if (!browser) return std::nullopt;
    return std::move(browser->path);
  };
  system.running_programs = [&desktop] { return platform::running_program_files(desktop.processes()); };
  system.environment = platform::process_environment;
  system.start_program = [&desktop](const std::string& program, const std::string& argument) {
    return platform::start_program_with_argument(desktop.processes(), program, argument);
  };
  system.native_host = native_host_ports(desktop, data_dir).native_host_paths;
  system.register_native_host = [&desktop](const platform::NativeHost& host) {
    return platform::register_native_host(desktop.registry(), host);
  };
  system.check_registration = [&desktop](const platform::NativeHost& host, std::string_view key) {
    return platform::check_browser_registration(desktop.registry(), host, key);
  };
  return system;
}

// Clips copied from a page ask that browser's extension for the page's symbol.
void register_site_icon_asker(AppState& state, StateStore& records, const std::shared_ptr<BridgeRecord>& record) {
  const auto capture = records.find<CaptureRecord>();
  const auto icons = records.find<IconsRecord>();
  if (!capture || !capture->host || !icons || !icons->site_icons) return;
  SiteIconAskParts parts;
  parts.settings = state.settings;
  parts.icons = icons->site_icons;
  parts.bridge = record;
  parts.waiters = record->favicon_waiters;
  capture->host->add_website_symbol_asker(request_site_icons(std::move(parts)));
}

}  // namespace

void install_bridge_wiring(os::Desktop& desktop, AppState& state, StateStore& records,
                           const std::filesystem::path& data_dir) {
  BridgeParts parts;
  parts.system.emplace(platform::BrowserPipeSystem{desktop.pipes(), desktop.processes(), desktop.session()});
  parts.own_program_path = [&processes = desktop.processes()]() -> std::expected<std::string, std::string> {
    auto path = platform::current_exe_text(processes);
    if (!path) return std::unexpected(platform_error_text(path.error()));
    return std::move(*path);
  };
  parts.app_version = version_text();
  const std::shared_ptr<BridgeRecord> record = install_bridge(state, records, std::move(parts));
  record->system = browser_system(desktop, data_dir);
  register_site_icon_asker(state, records, record);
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
