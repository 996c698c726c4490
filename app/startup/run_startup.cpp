#include "app/startup/run_startup.h"

#include "app/appearance/appearance_record.h"
#include "app/appearance/install_appearance.h"
#include "app/appearance/theme_icons.h"
#include "app/commands/settings/apply_settings.h"
#include "app/settings/install_settings.h"
#include "app/capture/auto_clear.h"
#include "app/capture/capture_record.h"
#include "app/capture/first_run_rules.h"
#include "app/capture/install_capture.h"
#include "app/capture/run_end_thread.h"
#include "app/icons/icons_record.h"
#include "app/icons/install_icons.h"
#include "app/key_capture/install_key_capture.h"
#include "app/key_capture/key_capture_record.h"
#include "app/paste/install_paste.h"
#include "app/paste/paste_record.h"
#include "app/queue/copy_to_queue.h"
#include "app/queue/install_queue.h"
#include "app/queue/paste_next_from_queue.h"
#include "app/capture/queue_copy_wait.h"
#include "app/shell/shell.h"
#include "app/shell/state_store.h"
#include "app/reminders/install_reminders.h"
#include "app/startup/appearance_wiring.h"
#include "app/startup/capture_wiring.h"
#include "app/transfer/install_transfer.h"
#include "app/startup/demo_data.h"
#include "app/startup/hotkey_actions.h"
#include "app/startup/key_capture_events.h"
#include "app/startup/master_key_seal.h"
#include "app/startup/module_loader.h"
#include "app/startup/site_icon_gate.h"
#include "app/startup/text_recognition_module.h"
#include "app/startup/startup_clock.h"
#include "app/startup/updates_wiring.h"
#include "app/startup/notice_wiring.h"
#include "app/startup/placing_wiring.h"
#include "app/startup/popup_wiring.h"
#include "app/startup/queue_window_wiring.h"
#include "app/startup/sync_wiring.h"
#include "app/startup/version.h"
#include "app/state/app_state.h"
#include "app/commands/popup/clipboard_quick_transform.h"
#include "app/commands/settings/key_recording.h"
#include "app/windows/main/install_main_window.h"
#include "app/windows/main/main_window.h"
#include "app/windows/notice/install_notice.h"
#include "app/startup/field_pick_wiring.h"
#include "app/windows/notice/notice_timers.h"
#include "app/windows/notice/notice_window.h"
#include "app/windows/notice/reminder_card.h"
#include "app/windows/notice/show_toast.h"
#include "app/windows/notice/toast.h"
#include "app/startup/library_wiring.h"
#include "app/startup/assignments_wiring.h"
#include "app/startup/field_assist_wiring.h"
#include "app/windows/popup/hide_popup.h"
#include "app/windows/popup/install_popup.h"
#include "app/windows/placing/placing_engine.h"
#include "app/queue/queue_window_card.h"
#include "platform/window/caret_rect.h"
#include "app/queue/queue_window_refresh.h"
#include "app/windows/queue/install_queue_window.h"
#include "app/windows/queue/queue_window_record.h"
#include "app/startup/bridge_wiring.h"
#include "platform/window/pointer_state.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/prepare_popup_target.h"
#include "platform/automation/page_address.h"
#include "os/simulated/simulated_automation.h"
#include "app/capture/discard_notice.h"
#include "runtime/runtime.h"
#include "runtime/thread_start.h"
#include "base/expected_macros.h"
#include "base/log.h"
#include "core/crypto/blob_files.h"
#include "core/crypto/content_cipher.h"
#include "core/crypto/data_folder.h"
#include "core/crypto/master_key_store.h"
#include "core/pictures/picture_file_thumbnail.h"
#include "core/queue/paste_queue.h"
#include "core/settings/settings_start.h"
#include "core/store/blob_sweep.h"
#include "core/store/payload_removals.h"
#include "core/store/received_sweep.h"
#include "core/store/sqlite_clip_store.h"
#include "os/simulated/desktop.h"
#include "os/desktop_clock.h"
#include "os/simulated/simulated_clipboard.h"
#include "os/simulated/simulated_event_log.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_files.h"
#include "os/simulated/simulated_icons.h"
#include "os/simulated/simulated_system_shell.h"
#include "os/simulated/simulated_gdi.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_locale.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_machine.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_protect.h"
#include "os/simulated/simulated_registry.h"
#include "os/simulated/simulated_session.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_win_events.h"
#include "os/simulated/simulated_windows.h"
#include "platform/autostart/autostart_entry.h"
#include "platform/clipboard/clipboard_service.h"
#include "platform/automation/urgent_reader.h"
#include "platform/automation/window_notification.h"
#include "platform/paste/paste_service.h"
#include "platform/window/explorer_folder.h"
#include "platform/window/explorer_watch.h"
#include "platform/shell_apps/open_folder.h"
#include "platform/clipboard_history/clipboard_history_switch.h"
#include "platform/system_history/system_history_service.h"
#include "os/simulated/simulated_clipboard_history.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_kernel_events.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/app_facts/foreground_app_facts.h"
#include "platform/hotkey/hotkey_slot.h"
#include "platform/icons/file_thumbnailer.h"
#include "platform/icons/shell_app_icon_extractor.h"
#include "platform/key_capture/alt_graph_typing.h"
#include "platform/key_capture/key_capture.h"
#include "platform/keyboard_hook/win_v_hook.h"
#include "platform/policy/registry_policy_reader.h"
#include "platform/screen/presentation.h"
#include "platform/screen/screen_monitors.h"
#include "platform/screen_pick/screen_picker.h"
#include "platform/session_watch/session_watch.h"
#include "platform/shell_shortcuts/shell_shortcuts.h"
#include "platform/shutdown_log/shutdown_log.h"
#include "platform/site_icons/https_site_icon_fetcher.h"
#include "platform/system_info/system_info.h"
#include "platform/ui_language/system_ui_language.h"
#include "platform/theme/theme_colours.h"

namespace qm::app {

namespace {

namespace fs = std::filesystem;

constexpr const char* kMainMessageThreadName = "quillmere-message-thread";

log::Logger& startup_log() { return log::get("quillmere_lib::startup"); }

// A fatal step's error as the start's.
template <typename E>
StartupError fatal_error(const E& error) {
  return StartupError{error.text()};
}

// The stand-in's thumbnail handler for picture files (PNG and JPEG), as the system's handlers
// serve Explorer and the program's thumbnails.
std::optional<os::ShellThumbnail> picture_thumbnail(const fs::path& file, std::uint32_t width, std::uint32_t height) {
  auto picture = picture_file_thumbnail(file, width, height);
  if (!picture) return std::nullopt;
  os::ShellThumbnail thumbnail{picture->width, picture->height, std::move(picture->rgba)};
  for (std::size_t i = 0; i < thumbnail.bgra.size(); i += 4) std::swap(thumbnail.bgra[i], thumbnail.bgra[i + 2]);
  return thumbnail;
}

// The service objects, none of which touches the registry or starts a hook here.
std::shared_ptr<PlatformServices> build_platform_services(os::Desktop& desktop, platform::MessageThread thread,
                                                          const std::optional<platform::XdgAutostart>& desktop_autostart) {
  auto services = std::make_shared<PlatformServices>();
  services->message_thread = thread;
  for (const auto& [slot, id] : kHotkeySlotRegistrations)
    services->hotkeys.*slot = platform::new_hotkey_slot(thread, desktop.input(), desktop.windows(), id);
  services->shell_shortcuts = std::make_shared<platform::ShellShortcuts>(platform::ShellShortcutsSystem{
      desktop.registry(), desktop.windows(), desktop.processes(), desktop.machine(), desktop.clock()});
  services->win_v_hook = std::make_shared<platform::WinVHook>(desktop.threads(), desktop.windows(), desktop.input());
  services->foreground_apps = std::make_shared<platform::ForegroundApps>(desktop.processes(), desktop.windows());
  // The copying program by its process facts (display name from the version resource).
  auto facts = std::make_shared<const platform::ForegroundAppFacts>(services->foreground_apps, desktop.windows());
  services->clipboard = platform::ClipboardService::create(
      thread, facts, {desktop.clipboard(), desktop.windows(), desktop.threads(), desktop.clock()});
  services->urgent_reader = std::make_shared<platform::UrgentReader>(platform::AutomationSystem{
      desktop.automation(), desktop.com(), desktop.windows(), desktop.processes(), desktop.threads(), desktop.clock()});
  services->announce_for_window = [&desktop](std::uint64_t window, std::string_view text) {
    return platform::announce_for_window(desktop.automation(), desktop.com(), desktop.windows(), window, text,
                                         "quillmere-field");
  };
  services->paste = std::make_shared<platform::PasteService>(
      services->clipboard,
      platform::PasteSystem{desktop.windows(), desktop.input(), desktop.threads(), desktop.processes(),
                            desktop.clipboard(), desktop.clock()},
      [reader = services->urgent_reader](std::chrono::milliseconds limit) {
        return platform::ask_paste_focus(*reader, limit);
      });
  services->clipboard_history_switch = std::make_shared<const platform::ClipboardHistorySwitch>(desktop.registry());
  services->system_history = std::make_shared<platform::SystemHistoryService>(
      services->clipboard, platform::SystemHistorySystem{desktop.clipboard_history(), desktop.com(),
                                                         desktop.kernel_events(), desktop.threads(), desktop.protect()});
  services->autostart =
      std::make_shared<const platform::AutostartEntry>(desktop.registry(), desktop.processes(), desktop_autostart);
  services->system_info = std::make_shared<platform::SystemInfo>(desktop.registry(), desktop.machine());
  services->policy = std::make_shared<const platform::RegistryPolicyReader>(desktop.registry());
  services->site_icon_fetcher = std::make_shared<platform::HttpsSiteIconFetcher>();
  services->app_icon_extractor =
      std::make_shared<const platform::ShellAppIconExtractor>(desktop.icons(), desktop.com(), desktop.files());
  services->file_thumbnailer =
      std::make_shared<const platform::FileThumbnailer>(desktop.shell(), desktop.icons(), desktop.com());
  desktop.shell().set_thumbnail_handler(picture_thumbnail);
  services->screen = std::make_shared<const platform::ScreenMonitors>(desktop.monitors());
  services->accessible_caret = std::make_shared<platform::AccessibleCaret>(
      platform::AccessibleCaret::System{desktop.automation(), desktop.com(), desktop.threads(), desktop.clock()});
  services->screen_pick = std::make_shared<const platform::ScreenPicker>(
      desktop.threads(),
      platform::ScreenPickSystem{desktop.windows(), desktop.monitors(), desktop.input(), desktop.gdi(),
                                 desktop.frozen_screens()});
  services->alt_graph_typing = std::make_shared<const platform::AltGraphTyping>(desktop.input());
  services->explorer_watch_system = std::make_shared<const platform::ExplorerWatchSystem>(
      platform::ExplorerWatchSystem{desktop.threads(), desktop.windows(), desktop.win_events()});
  services->open_folder = [&shell = desktop.shell()](const fs::path& folder) { return platform::open_folder(shell, folder); };
  return services;
}

// A history that outlived a lost settings file keeps its length, and no clearing
// moment empties it under settings the user never chose.
void keep_old_history(SqliteClipStore& store, SettingsStore& settings) {
  auto count = store.count_clips();
  if (!count) {
    startup_log().warn("the history could not be counted: {}", count.error().text());
    return;
  }
  const auto clips = static_cast<std::uint32_t>(std::min<std::uint64_t>(*count, 0xFFFFFFFFu));
  AppSettings record = settings.current_settings();
  record.clear_moments = ClearMoments{false, false, false, false, false};
  if (clips <= record.max_clips) return;
  record.max_clips = clips;
  if (auto saved = settings.store_settings(std::move(record)); !saved) {
    startup_log().warn("the clip limit could not be kept for the old history: {}", fmt_settings_error(saved.error()));
  }
}

ThemeReaders make_theme_readers(os::Desktop& desktop) {
  os::Registry& registry = desktop.registry();
  return {[&registry] { return platform::theme_apps_use_light(registry); },
          [&registry]() -> std::optional<Rgb> {
            auto accent = platform::theme_accent_color(registry);
            if (!accent) return std::nullopt;
            return Rgb{accent->red, accent->green, accent->blue};
          },
          [&registry] { return platform::read_windows_build(registry); },
          [&registry] { return platform::theme_color_prevalence(registry); }};
}

PolicyFlag make_policy_flag(std::shared_ptr<const PolicyReader> policy) {
  return [policy = std::move(policy)](std::string_view value_name) -> std::optional<bool> {
    for (std::size_t i = 0; i < kPolicyValueCount; ++i) {
      const auto name = static_cast<PolicyValueName>(i);
      if (policy_value_name(name) == value_name) return policy->policy_flag(name);
    }
    return std::nullopt;
  };
}

// What the start opens before any subsystem: the data folder, the clock and the settings, the
// message thread with the platform services, the master key and the clip store, swept.
struct OpenedData {
  std::shared_ptr<StartupClock> clock;
  SettingsStart settings;
  std::optional<platform::MessageThread> thread;  // set once spawned
  std::shared_ptr<PlatformServices> services;
  std::optional<std::filesystem::path> recovered_data_folder;
  std::shared_ptr<const ContentCipher> cipher;
  std::shared_ptr<SqliteClipStore> store;
  std::shared_ptr<const BlobFiles> blobs;
};

std::expected<OpenedData, StartupError> open_program_data(const StartupContext& context) {
  os::Desktop& desktop = context.desktop;
  const fs::path& data_dir = context.data_dir;
  OpenedData data;

  // The data folder, the clock and the settings.
  QM_TRY(create_data_folders(data_dir), fatal_error);
  data.clock = context.clock ? context.clock : std::make_shared<StartupClock>();
  platform::SystemUiLanguage ui_language(desktop.locale());
  QM_ASSIGN_OR_RETURN(data.settings, start_settings(data_dir / "settings.json", ui_language, data.clock),
                      [](const SettingsError& error) { return StartupError{fmt_settings_error(error)}; });
  const std::shared_ptr<JsonSettingsStore>& settings = data.settings.store;

  // The message thread and the platform services.
  QM_ASSIGN_OR_RETURN(data.thread,
                      platform::spawn_message_thread(desktop.threads(), desktop.windows(), kMainMessageThreadName, false),
                      [](const PlatformError& error) { return StartupError{platform_error_text(error)}; });
  data.services = build_platform_services(desktop, *data.thread, context.desktop_autostart);
  data.services->x11_desktop = context.x11_desktop;

  // The master key, the content cipher and the clip store.
  const MasterKeySeal seal = choose_master_key_seal(desktop, data_dir, context.session_keyring);
  data.services->data_protection = seal.protection;
  auto paths = std::make_shared<StartupPaths>(data_dir, data.services->data_protection);
  MasterKeyStore keys(paths);
  QM_ASSIGN_OR_RETURN(auto key, keys.load_or_create(), fatal_error);
  QM_TRY(move_master_key_seal(seal, *paths, key, desktop), fatal_error);
  data.recovered_data_folder = keys.recovered_data_folder();
  data.cipher = std::make_shared<const ContentCipher>(key);
  QM_ASSIGN_OR_RETURN(data.store, open_store(paths->database_path(), data.cipher, data.clock), fatal_error);
  // The search table is rebuilt after the start, on a thread of its own (the start's last step):
  // until it is complete, searches read the clips themselves and answer the same.
  QM_TRY(data.store->migrate(), fatal_error);
  if (data.settings.set_aside) keep_old_history(*data.store, *settings);
  if (data.settings.first_run) {
    if (auto rules = store_default_privacy_rules_if_none(*settings); !rules)
      startup_log().warn("the default privacy rules could not be saved: {}", fmt_settings_error(rules.error()));
  }

  // The sweeps and the blob files.
  sweep_blob_folder(*data.store, paths->blobs_dir());
  sweep_received_folder(*data.store, data_dir / "received");
  data.blobs = std::make_shared<const BlobFiles>(paths->blobs_dir(), data.cipher);
  return data;
}

// The shared state over what was opened; the main message thread and the accessible-caret
// thread end in its stop steps.
std::shared_ptr<AppState> make_app_state(os::Desktop& desktop, const OpenedData& data, bool welcome) {
  auto state = std::make_shared<AppState>();
  state->store = data.store;
  state->clock = data.clock;
  state->settings = data.settings.store;
  state->policy_flag = make_policy_flag(data.services->policy);
  state->theme_readers = make_theme_readers(desktop);
  state->platform = data.services;
  state->blob_files = data.blobs;
  state->deleted_clip_files = std::make_shared<PendingPayloadRemovals>(data.blobs, data.store);
  state->paste_queue = std::make_shared<PasteQueue>();
  state->recovered_data_folder = data.recovered_data_folder;
  state->run->set_welcome_pending(welcome);
  // The main message thread ends in the exit's last stop step, joined there: a job on it may hold
  // its last handle, and a handle let go on the thread itself leaves it running past the desktop.
  state->run->add_stop_step([thread = *data.thread] { platform::stop_message_thread(thread); });
  // The accessible-caret thread ends before the desktop whose programs it asks.
  state->run->add_stop_step([caret = data.services->accessible_caret] { caret->stop(); });
  // So do the Win+V hook's thread and worker, which type on that desktop.
  state->run->add_stop_step([hook = std::weak_ptr(data.services->win_v_hook)] {
    if (auto held = hook.lock()) (void)held->win_v_set_wanted(false);
  });
  return state;
}

// What each subsystem's wiring below is handed: the shell, the desktop, the shared state, the
// records the start fills and the runtime of the start's jobs.
struct Wiring {
  Shell& app;
  os::Desktop& desktop;
  std::shared_ptr<AppState> state;
  StateStore& records;
  runtime::Runtime& jobs;
};

// The website-symbol store (its loader starts on demand) and the program-icon cache, warmed with
// the newest source programs; the popup answers from both.
void wire_icons(const Wiring& w, const OpenedData& data, const fs::path& data_dir) {
  install_icons(w.app, *w.state, {data_dir, data.cipher, make_site_icon_gate(data.settings.store, data.services->policy)},
                w.records);
}

// Key capture's events reach the popup's page and Ctrl+V in a folder window the picture paste;
// field assist takes its own once it exists. Key capture's service is what asks the system
// whether a screen reader runs; the settings' view reads it through the shared state.
void wire_key_capture(const Wiring& w) {
  KeyCaptureRoutes routes;
  routes.field_assist = field_assist_key_route(w.app);
  routes.picture_paste = [&app = w.app](std::uint64_t window) {
    start_picture_paste_worker(app.state().find<PasteRecord>(), window);
  };
  os::Desktop& desktop = w.desktop;
  install_key_capture({desktop.threads(), desktop.windows(), desktop.input(), desktop.win_events(), desktop.processes()},
                      on_key_capture_event(w.app, std::move(routes)), *w.state, w.records);
  w.state->screen_reader_on = [keys = std::weak_ptr(w.records.find<KeyCaptureRecord>()->key_capture)] {
    auto held = keys.lock();
    return held && held->screen_reader_on();
  };
}

// The main window, its key recordings ended when its page leaves.
void wire_main_window(const Wiring& w) {
  install_main_window(w.app, *w.state, w.records.find<PopupRecord>(), notice_timers(w.desktop.clock()), w.records);
  end_key_recordings_when_page_leaves(w.app, std::string(kMainWindowLabel));
}

// The appearance. A window asked to close hides instead: the main window (which ends a pending
// welcome), the popup (and the queue window while it is placed, which ends the placing). The
// popup's focus changes reach it through the foreground hook of its install step, not through
// these owners.
void wire_appearance(const Wiring& w, const StartupContext& context) {
  install_appearance(desktop_appearance(w.desktop, w.app, context.post), w.records);
  if (auto appearance = w.records.find<AppearanceRecord>()) {
    appearance->owners.hide_main_window = [&app = w.app] { (void)hide_main_window(app); };
    appearance->owners.hide_popup = [weak = std::weak_ptr(w.records.find<PopupRecord>())] {
      if (auto popup = weak.lock()) hide_popup(*popup, true);
    };
  }
}

// The paste, which finds a folder window's folder through Explorer, and its port to the notice
// window.
void wire_paste(const Wiring& w) {
  os::Desktop& desktop = w.desktop;
  auto folders = std::make_shared<const platform::ExplorerFolders>(desktop.windows(), desktop.shell(), desktop.com());
  install_paste(w.state, w.records,
                {.explorer_folder_of_window = [folders](std::uint64_t window) {
                   return folders->explorer_folder_of_window(window);
                 },
                 .notices = paste_notices(w.app, w.records)});
}

// The hotkeys' actions: the queue's, the field search's and the quick transform.
void wire_hotkeys(const Wiring& w) {
  HotkeyActions actions;
  actions.paste_next_from_queue = paste_next_hotkey_action(w.app);
  actions.copy_to_queue = queue_copy_hotkey_action(w.app, QueueCopyMode::Copy);
  actions.cut_to_queue = queue_copy_hotkey_action(w.app, QueueCopyMode::Cut);
  actions.clipboard_quick_transform = clipboard_quick_transform_action(w.app);
  actions.field_search = field_search_hotkey_action(w.app);
  install_hotkey_actions(w.app, *w.state, w.jobs, std::move(actions));
  install_queue_relay(w.app, w.state);
}

// The reminder thread, on the desktop's clock, quiet while the user presents.
void wire_reminders(const Wiring& w) {
  ReminderParts parts;
  parts.now_ms = [&clock = w.desktop.clock()] { return clock.now_ms(); };
  parts.timers = notice_timers(w.desktop.clock());
  parts.presenting = [&monitors = w.desktop.monitors()] { return platform::user_presenting(monitors); };
  start_reminder_thread(w.app, std::move(parts), w.records);
}

}  // namespace

std::expected<std::shared_ptr<StateStore>, StartupError> run_startup(Shell& app, const StartupContext& context,
                                                                    StartSwitches flags) {
  QM_ASSIGN_OR_RETURN(OpenedData data, open_program_data(context));
  os::Desktop& desktop = context.desktop;

  // From here on each subsystem installs its record into `records`, in the start's order.
  auto records = std::make_shared<StateStore>();
  const bool welcome = flags.welcome || !data.settings.store->current_settings().welcome_completed;
  const std::shared_ptr<AppState> state = make_app_state(desktop, data, welcome);
  records->manage(state);
  install_settings(*records);

  const Wiring w{app, desktop, state, *records, context.runtime ? *context.runtime : runtime::Runtime::shared()};
  wire_icons(w, data, context.data_dir);
  wire_key_capture(w);
  wire_popup(app, desktop, state, *records, w.jobs);
  wire_notice(app, desktop, *state, *records);
  wire_placing(desktop, *records->find<PopupRecord>());
  wire_library(desktop, state, records->find<PopupRecord>().get());
  wire_assignments(desktop, *state, *records);
  wire_field_assist(app, desktop, state, *records, w.jobs);
  install_capture(app, *state, *records, context.data_dir, version_text(), discard_toasts(app));
  wire_main_window(w);
  wire_field_pick(app, desktop, state, *records);
  wire_appearance(w, context);
  wire_paste(w);
  wire_hotkeys(w);
  wire_queue_window(app, desktop, state, *records, w.jobs);
  start_capture_threads(desktop, state, *records, flags.demo ? data.clock : nullptr);
  wire_reminders(w);
  install_transfer(*records, context.data_dir);
  start_trigger_policy_thread(*state, records->find<KeyCaptureRecord>());
  install_update_wiring(app, desktop, *state, *records, context.data_dir,
                        context.updates ? *context.updates : build_update_source());
  install_bridge_wiring(desktop, *state, *records, context.data_dir);
  install_sync_wiring(app, *state, *records, w.jobs, context.sync_network, context.sync_relay);
  data.store->start_search_rebuild();
  // The first of the stop steps, once the clipboard listener and every exit step are done: the
  // search table's snapshot, so that the next start need not rebuild it.
  state->run->add_stop_step([store = std::weak_ptr(data.store)] {
    if (auto held = store.lock()) held->write_search_snapshot();
  });
  return records;
}

std::expected<void, StartupError> start_on_windows(Shell& app, const StateStore& records, const WindowsStartParts& parts) {
  const std::shared_ptr<AppState> state = records.find<AppState>();
  apply_window_icon(app, std::nullopt);
  apply_settings_at_start(app);
  start_theme_watch(app, *state);
  start_update_task_of(app, records, parts.runtime ? *parts.runtime : runtime::Runtime::shared(), parts.minimized);
  bridge_and_sync_at_start(app, *state, parts.bridge);
  QM_TRY(install_tray(app, *state, parts.tray, parts.show_main_window), [](const std::string& error) {
    return StartupError{"the tray could not be set up: " + error};
  });
  return {};
}

}  // namespace qm::app
