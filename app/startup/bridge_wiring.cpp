#include "app/startup/bridge_wiring.h"

#include "app/bridge/bridge_record.h"
#include "app/bridge/install_bridge.h"
#include "app/bridge/note_browser.h"
#include "app/bridge/site_icon_asks.h"
#include "app/capture/capture_record.h"
#include "app/field_assist/field_assist_record.h"
#include "app/icons/icons_record.h"
#include "app/commands/settings/apply_settings.h"
#include "app/commands/settings/settings_payload.h"
#include "app/settings/settings_record.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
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
#include "platform/app_facts/foreground_app_facts.h"
#include "platform/browser_window/browser_window_context.h"
#include "platform/extension_presence/extension_presence.h"
#include "platform/field_watch/field_watch.h"
#include "platform/foreground/foreground_apps.h"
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
  system.profile_dir_of_process = [&desktop](std::uint32_t process_id) {
    return platform::user_data_dir_of_process(desktop.processes(), process_id);
  };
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

// The extension's field reports reach the field watch in the process-wide slot, looked up at each
// report so that a report during the exit finds none.
FieldReportPorts field_report_ports(os::Desktop& desktop, AppState& state) {
  FieldReportPorts ports;
  const std::shared_ptr<platform::ForegroundApps> apps = state.platform ? state.platform->foreground_apps : nullptr;
  if (!apps) return ports;
  os::Windows& windows = desktop.windows();
  ports.foreground_window = [apps] { return apps->foreground_window(); };
  ports.process_of_window = [apps](std::uint64_t window) { return apps->process_of_window(window); };
  ports.find_caret_child = [&windows](std::uint64_t window) -> std::optional<CaretChild> {
    const auto content = platform::page_content_of(windows, window);
    if (!content) return std::nullopt;
    return CaretChild{content->window, content->rect};
  };
  ports.watch_foreground = []() -> std::optional<std::uint64_t> {
    const auto watch = platform::field_watch_slot();
    return watch && watch->apps ? watch->apps->foreground_window() : std::nullopt;
  };
  ports.field_watch_target = [](std::optional<std::uint64_t> window, bool) {
    if (const auto watch = platform::field_watch_slot()) platform::on_focus_changed(*watch, window);
  };
  ports.watch_page_field_window = [&windows, apps](std::uint64_t window, std::optional<PageFieldReport> report) {
    const auto watch = platform::field_watch_slot();
    if (!watch) return;
    std::unique_ptr<FocusedField> field;
    if (report) {
      const platform::ForegroundAppFacts facts(apps, windows);
      if (const auto context = platform::browser_window_context(windows, window, facts))
        field = std::make_unique<FocusedField>(field_context_at_point(*report, *context));
    }
    platform::report_page_field(*watch, window, std::move(field));
  };
  ports.watch_view = [] {
    FieldWatchView view;
    const auto watch = platform::field_watch_slot();
    if (!watch) return view;
    std::lock_guard lock(watch->target_mutex);
    if (watch->target.state != platform::TargetState::None) view.target = watch->target.window;
    view.generation = watch->target.token;
    view.page_field = watch->target.fixed_caret;
    return view;
  };
  // The watch's news for its target: a moved page field as the target moved, a changed one as
  // its caret moving along the line.
  ports.watch_listener = [](const FieldWatchNote& note) {
    const auto watch = platform::field_watch_slot();
    if (!watch || !watch->deliver) return;
    if (note.kind == FieldWatchNote::kPageFieldMoved)
      watch->deliver({platform::FieldWatchEvent::TargetMoved{note.generation}});
    else
      watch->deliver({platform::FieldWatchEvent::CaretMoved{note.generation}});
  };
  return ports;
}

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
  record->field_reports = field_report_ports(desktop, state);
  register_site_icon_asker(state, records, record);
}

namespace {

NoteBrowserPorts note_browser_ports(Shell& shell, AppState& state, const BridgeRecord& record) {
  NoteBrowserPorts ports;
  ports.settings = [&state] { return state.settings; };
  ports.profile_dir = record.system.profile_dir_of_process;
  ports.start_menu_browsers = record.system.start_menu_browsers;
  ports.fields = record.field_reports;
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
  // A field picked through a page goes to field assist's pick.
  ports.fields.field_assist = [&shell](const browser_protocol::ContextPick& pick, std::uint32_t browser_pid) {
    auto record = shell.state().find<FieldAssistRecord>();
    return record && post_field_assist(*record, assist_event::PageFieldNews{pick, browser_pid});
  };
  return ports;
}

}  // namespace

void connect_bridge_start(BridgeStartPorts& ports, const std::shared_ptr<BridgeRecord>& record, Shell& shell,
                          AppState& state) {
  if (!record) return;
  ports.set_bridge_enabled = [record](bool enabled) { record->set_enabled(enabled); };
  ports.install_event_sink = [record, &shell, &state] {
    record->set_sink(note_browser(note_browser_ports(shell, state, *record), *record));
  };
  ports.spawn_browser_bridge = [record] { spawn_browser_bridge(*record); };
}

}  // namespace qm::app
