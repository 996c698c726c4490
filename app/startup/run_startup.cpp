#include "app/startup/run_startup.h"

#include "app/appearance/appearance_record.h"
#include "app/appearance/install_appearance.h"
#include "app/capture/auto_clear.h"
#include "app/capture/capture_state.h"
#include "app/capture/first_run_rules.h"
#include "app/capture/install_capture.h"
#include "app/capture/run_end_thread.h"
#include "app/icons/icons_state.h"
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
#include "app/startup/demo_data.h"
#include "app/startup/hotkey_actions.h"
#include "app/startup/key_capture_events.h"
#include "app/startup/master_key_seal.h"
#include "app/startup/module_loader.h"
#include "app/startup/site_icon_gate.h"
#include "app/startup/text_recognition_module.h"
#include "app/startup/startup_clock.h"
#include "app/startup/updates_wiring.h"
#include "app/startup/version.h"
#include "app/state/app_state.h"
#include "app/commands/popup/clipboard_quick_transform.h"
#include "app/commands/settings/key_recording.h"
#include "app/windows/main/install_main_window.h"
#include "app/windows/main/main_window.h"
#include "app/windows/notice/install_notice.h"
#include "app/windows/notice/notice_timers.h"
#include "app/windows/notice/notice_window.h"
#include "app/windows/notice/reminder_card.h"
#include "app/windows/notice/show_toast.h"
#include "app/windows/notice/toast.h"
#include "app/startup/library_wiring.h"
#include "app/windows/popup/hide_popup.h"
#include "app/windows/popup/install_popup.h"
#include "app/windows/placing/placing_engine.h"
#include "app/queue/queue_window_card.h"
#include "platform/window/caret_rect.h"
#include "app/queue/queue_window_refresh.h"
#include "app/windows/queue/queue_window_state.h"
#include "platform/window/pointer_state.h"
#include "app/windows/popup/popup_state.h"
#include "app/windows/popup/prepare_popup_target.h"
#include "platform/automation/page_address.h"
#include "os/simulated/simulated_automation.h"
#include "app/capture/discard_notice.h"
#include "runtime/runtime.h"
#include "runtime/thread_start.h"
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
#include "platform/screen_pick/screen_pick.h"
#include "platform/session_watch/session_watch.h"
#include "platform/shell_shortcuts/shell_shortcuts.h"
#include "platform/shutdown_log/shutdown_log.h"
#include "platform/site_icons/https_site_icon_fetcher.h"
#include "platform/system_info/system_info.h"
#include "platform/system_ui_language.h"
#include "platform/theme/theme_colours.h"

namespace qm::app {

namespace {

// Positioning mode's drags and the queue window's drag by its card poll the desktop's pointer
// and sleep on its clock.
void wire_placing(os::Desktop& desktop, PopupState& popup) {
  popup.pointer = std::make_shared<const platform::PointerState>(desktop.windows(), desktop.input(), desktop.monitors());
  popup.placing.now = [&clock = desktop.clock()] { return clock.steady_now(); };
  popup.placing.sleep = [&clock = desktop.clock()](std::chrono::milliseconds how_long) { clock.sleep_for(how_long); };
  install_placing(popup);
  install_queue_window_card(popup);
}

namespace fs = std::filesystem;

constexpr const char* kMainMessageThreadName = "quillmere-message-thread";

log::Logger& startup_log() { return log::get("quillmere_lib::startup"); }

// A start-up step whose subsystem is still to come: said once in the log, then passed by.
void skip_step(std::string_view step, std::string_view subsystem) {
  startup_log().info("{} skipped: the {} is not built yet", step, subsystem);
}

template <typename E>
std::unexpected<StartupError> fatal(const E& error) {
  return std::unexpected(StartupError{error.text()});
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
std::shared_ptr<PlatformServices> build_platform_services(os::Desktop& desktop, platform::MessageThread thread) {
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
  services->paste = std::make_shared<platform::PasteService>(
      services->clipboard, platform::PasteSystem{desktop.windows(), desktop.input(), desktop.threads(),
                                                 desktop.processes(), desktop.clipboard(), desktop.clock()});
  services->clipboard_history_switch = std::make_shared<const platform::ClipboardHistorySwitch>(desktop.registry());
  services->system_history = std::make_shared<platform::SystemHistoryService>(
      services->clipboard, platform::SystemHistorySystem{desktop.clipboard_history(), desktop.com(),
                                                         desktop.kernel_events(), desktop.threads(), desktop.protect()});
  services->autostart = std::make_shared<const platform::AutostartEntry>(desktop.registry(), desktop.processes());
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

// Commands that change clips, and every settings apply (the one at start too), read the triggers
// again through the state's seam; the policy thread re-arms the watch when the trigger policy
// changes. Triggers kept from an earlier run are armed at once, before the windows exist.
void start_trigger_policy_thread(AppState& state, const std::shared_ptr<KeyCaptureRecord>& keys) {
  if (!keys) return;
  state.refresh_clip_triggers = [&state, weak = std::weak_ptr(keys)] {
    if (auto held = weak.lock()) refresh_clip_triggers(state, *held);
  };
  struct PolicyThread {
    TriggerPolicyWatch watch;
    std::jthread thread;
    // Also when the run's records go without the stop steps: the loop must not wait out its minute.
    ~PolicyThread() { watch.stop(); }
  };
  auto policy = std::make_shared<PolicyThread>();
  policy->thread = runtime::start_thread("trigger-policy", [&state, keys, raw = policy.get()] {
    const bool allowed = typed_triggers_allowed(state);
    if (state.store) {
      auto stored = read_clip_triggers(*state.store);
      if (stored && !stored->empty()) refresh_clip_triggers(state, *keys);
    }
    raw->watch.run(state, *keys, std::chrono::seconds(60), allowed);
  });
  state.run->add_stop_step([policy] {
    policy->watch.stop();
    if (policy->thread.joinable()) policy->thread.join();
  });
}

// The notice window's timed hides wait on the desktop's clock; a manual one wakes them as it moves.
std::shared_ptr<NoticeTimers> notice_timers(os::DesktopClock& clock) {
  auto timers = std::make_shared<NoticeTimers>([&clock] { return clock.steady_now(); },
                                               clock.mode() == os::ClockMode::kManual);
  if (clock.mode() == os::ClockMode::kManual)
    clock.add_advance_listener([weak = std::weak_ptr(timers)] {
      if (auto held = weak.lock()) held->clock_moved();
    });
  return timers;
}

// Each opening describes its target on the blocking pool, reading a browser's page through UI
// Automation.
void prepare_popup_targets(os::Desktop& desktop, const std::shared_ptr<PopupState>& popup, runtime::Runtime& jobs) {
  if (!popup) return;
  auto reader = std::make_shared<const platform::PageAddressReader>(
      desktop.com(), desktop.automation(), desktop.windows(), [&clock = desktop.clock()] { return clock.steady_now(); });
  popup->read_page_address = [reader](std::uint64_t window, std::string_view process) {
    return reader->page_address_of_window(window, process);
  };
  use_popup_target_preparation(popup, jobs);
}

// Copying to the queue waits on the desktop's clock; a manual one wakes the wait as it moves.
void time_queue_copies(os::DesktopClock& clock, const std::shared_ptr<QueueCopyWait>& wait) {
  if (!wait) return;
  wait->use_clock([&clock] { return clock.steady_now(); });
  if (clock.mode() == os::ClockMode::kManual)
    clock.add_advance_listener([weak = std::weak_ptr(wait)] {
      if (auto held = weak.lock()) held->clock_moved();
    });
}

// The queue window: its refresh on the event loop and its timers on the desktop's clock, its rows
// rebuilt on `jobs` at every change, and the window events that concern it.
void install_queue_window(Shell& app, const std::shared_ptr<AppState>& state, StateStore& records,
                          std::shared_ptr<NoticeTimers> timers, runtime::Runtime& jobs) {
  const std::shared_ptr<PopupState> popup = records.find<PopupState>();
  state->run->add_stop_step([timers] { timers->stop(); });
  install_queue_window_refresh(popup, std::move(timers));
  install_queue_window_rows(app, state, popup->queue, jobs);
  auto appearance = records.find<AppearanceRecord>();
  if (!appearance) return;
  WindowEventOwners& owners = appearance->owners;
  owners.post_queue_window_refresh = popup->queue->post_refresh;
  owners.reset_queue_placement = [queue = std::weak_ptr(popup->queue)] {
    auto held = queue.lock();
    if (!held) return;
    std::lock_guard lock(held->lock);
    held->tray_memo.reset();
    held->own_memo.reset();
  };
  owners.clip_queue_window_to_card = [weak = std::weak_ptr(popup)](std::uint64_t window) {
    if (auto held = weak.lock()) clip_queue_window_to_card(*held, window);
  };
  owners.raise_popup_over_queue = [weak = std::weak_ptr(popup)] {
    if (auto held = weak.lock(); held && held->seams.raise_popup_over_queue) held->seams.raise_popup_over_queue();
  };
  owners.queue_placing = [weak = std::weak_ptr(popup)] {
    auto held = weak.lock();
    return held && held->placing_active.load() && held->queue && held->queue->placing.load();
  };
}

// A refused copy is toasted from the event loop.
std::function<void(const DiscardNotice&)> discard_toasts(Shell& app) {
  return [&app](const DiscardNotice& notice) {
    auto posted = app.post([&app, notice] { show_toast(app, discarded_clip_toast(notice)); });
    if (!posted) log::get("quillmere_lib::notice").warn("the notice window could not be reached: {}", posted.error());
  };
}

// A paste or copy drops its clip's reminders; a copy from the popup shows its confirmation.
void connect_paste_to_notice(Shell& app, StateStore& records) {
  auto paste = records.find<PasteRecord>();
  if (!paste) return;
  paste->forget_clip_reminders = [&app](const Id& clip) { forget_clip_reminders(app, true, clip); };
  paste->show_copy_confirmation = [weak = std::weak_ptr(records.find<NoticeState>())](
                                      std::optional<std::uint64_t> popup_window, core::ScreenRect rect) {
    if (auto notice = weak.lock())
      post_notice_job(notice, [popup_window, rect](NoticeState& s) { show_copy_confirmation(s, popup_window, rect); });
  };
}

// The session watch's callback: the run-end note and the clearing at session end are capture's;
// sync's wake ring joins it when sync lands.
platform::SessionCallback make_session_callback(std::weak_ptr<AppState> state, std::weak_ptr<CaptureState> capture) {
  return [state = std::move(state), capture = std::move(capture)](platform::SessionEvent event) {
    auto held = state.lock();
    auto held_capture = capture.lock();
    if (!held || !held_capture) return;
    on_session_event(*held, *held_capture, event);
  };
}

void start_session_watch(os::Desktop& desktop, const std::shared_ptr<AppState>& state,
                         const std::shared_ptr<CaptureState>& capture) {
  auto watch = platform::start_session_watch(desktop.threads(), desktop.windows(), desktop.session(),
                                             make_session_callback(state, capture));
  if (!watch) {
    log::get("quillmere_lib::auto_clear").warn("the session watch could not start: {}", platform_error_text(watch.error()));
    return;
  }
  auto held = std::make_shared<platform::SessionWatch>(std::move(*watch));
  state->run->add_stop_step([held]() mutable { held.reset(); });
}

// The system's log of its last end, as the start's judgement reads it.
SystemEndLookup last_system_end(os::Desktop& desktop) {
  return [&desktop]() -> std::expected<SystemEndEntry, std::string> {
    auto event = platform::read_last_shutdown(desktop.event_log());
    if (!event) return std::unexpected(std::move(event.error()));
    const TimeMs ms = event->time;
    const TimeMs seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    SystemEndEntry entry{{seconds, static_cast<std::uint32_t>((ms - seconds * 1000) * 1'000'000)}};
    if (std::holds_alternative<platform::UnexpectedShutdown>(event->kind)) {
      entry.kind = SystemEndEntry::Kind::Unexpected;
    } else if (std::get<platform::PlannedShutdown>(event->kind).type == platform::ShutdownType::kRestart) {
      entry.kind = SystemEndEntry::Kind::Restart;
    }
    return entry;
  };
}

// The thread that judges the previous run, then applies the retention limits every five minutes;
// the demo's samples are stored once the judgement is done, so a start that empties the history
// keeps them. It stops with the state's stop steps.
void start_run_end_thread(os::Desktop& desktop, const std::shared_ptr<AppState>& state,
                          const std::shared_ptr<CaptureState>& capture, std::shared_ptr<StartupClock> demo_clock) {
  RunEndThreadParts parts;
  parts.last_system_end = last_system_end(desktop);
  if (demo_clock) {
    parts.after_judgement = [store = state->store, settings = state->settings, clock = std::move(demo_clock)] {
      seed_demo_data(*store, *settings, *clock);
    };
  }
  auto thread = std::make_shared<RunEndThread>(state, capture, std::move(parts));
  state->run->add_stop_step([thread]() mutable { thread.reset(); });
}

}  // namespace

std::expected<std::shared_ptr<StateStore>, StartupError> run_startup(Shell& app, const StartupContext& context,
                                                                    StartSwitches flags) {
  os::Desktop& desktop = context.desktop;
  const fs::path& data_dir = context.data_dir;

  // The data folder, the clock and the settings.
  if (auto made = create_data_folders(data_dir); !made) return fatal(made.error());
  std::shared_ptr<StartupClock> clock = context.clock ? context.clock : std::make_shared<StartupClock>();
  platform::SystemUiLanguage ui_language(desktop.locale());
  auto settings_start = start_settings(data_dir / "settings.json", ui_language, clock);
  if (!settings_start) return std::unexpected(StartupError{fmt_settings_error(settings_start.error())});
  std::shared_ptr<JsonSettingsStore> settings = settings_start->store;

  // The message thread and the platform services.
  auto thread = platform::spawn_message_thread(desktop.threads(), desktop.windows(), kMainMessageThreadName, false);
  if (!thread) return std::unexpected(StartupError{platform_error_text(thread.error())});
  std::shared_ptr<PlatformServices> services = build_platform_services(desktop, *thread);

  // The master key, the content cipher and the clip store.
  const MasterKeySeal seal = choose_master_key_seal(desktop, data_dir, context.session_keyring);
  services->data_protection = seal.protection;
  auto paths = std::make_shared<StartupPaths>(data_dir, services->data_protection);
  MasterKeyStore keys(paths);
  auto key = keys.load_or_create();
  if (!key) return fatal(key.error());
  if (auto moved = move_master_key_seal(seal, *paths, *key, desktop); !moved) return fatal(moved.error());
  auto cipher = std::make_shared<const ContentCipher>(*key);
  auto store = open_store(paths->database_path(), cipher, clock);
  if (!store) return fatal(store.error());
  // The search table is rebuilt after the start, on a thread of its own (below): until it is
  // complete, searches read the clips themselves and answer the same.
  if (auto migrated = (*store)->migrate(); !migrated) return fatal(migrated.error());
  if (settings_start->set_aside) keep_old_history(**store, *settings);
  if (settings_start->first_run) {
    if (auto rules = store_default_privacy_rules_if_none(*settings); !rules)
      startup_log().warn("the default privacy rules could not be saved: {}", fmt_settings_error(rules.error()));
  }

  // The sweeps and the blob files.
  sweep_blob_folder(**store, paths->blobs_dir());
  sweep_received_folder(**store, data_dir / "received");
  auto blobs = std::make_shared<const BlobFiles>(paths->blobs_dir(), cipher);

  // From here on each subsystem installs its record into `records`, in the start's order.
  auto records = std::make_shared<StateStore>();
  const bool welcome = flags.welcome || !settings->current_settings().welcome_completed;
  skip_step("field assist", "field-assist subsystem");

  auto state = std::make_shared<AppState>();
  state->store = *store;
  state->clock = clock;
  state->settings = settings;
  state->policy_flag = make_policy_flag(services->policy);
  state->theme_readers = make_theme_readers(desktop);
  state->platform = services;
  state->blob_files = blobs;
  state->deleted_clip_files = std::make_shared<PendingPayloadRemovals>(blobs, *store);
  state->paste_queue = std::make_shared<PasteQueue>();
  state->recovered_data_folder = keys.recovered_data_folder();
  state->run->set_welcome_pending(welcome);
  records->manage(state);
  // The main message thread ends in the exit's last stop step, joined there: a job on it may hold
  // its last handle, and a handle let go on the thread itself leaves it running past the desktop.
  state->run->add_stop_step([thread = *thread] { platform::stop_message_thread(thread); });
  // The accessible-caret thread ends before the desktop whose programs it asks.
  state->run->add_stop_step([caret = services->accessible_caret] { caret->stop(); });
  // So do the Win+V hook's thread and worker, which type on that desktop.
  state->run->add_stop_step([hook = std::weak_ptr(services->win_v_hook)] {
    if (auto held = hook.lock()) (void)held->win_v_set_wanted(false);
  });

  // The website-symbol store (its loader starts on demand) and the program-icon cache, warmed
  // with the newest source programs; the popup answers from both.
  install_icons(app, *state, {data_dir, cipher, make_site_icon_gate(settings, services->policy)}, *records);
  const auto icons = records->find<IconsState>();
  // Key capture's events reach the popup's page and Ctrl+V in a folder window the picture paste;
  // field assist takes its own once it exists.
  KeyCaptureRoutes routes;
  routes.picture_paste = [&app](std::uint64_t window) {
    start_picture_paste_worker(app.state().find<PasteRecord>(), window);
  };
  install_key_capture({desktop.threads(), desktop.windows(), desktop.input(), desktop.win_events(), desktop.processes()},
                      on_key_capture_event(app, std::move(routes)), *state, *records);
  // Key capture's service is what asks the system whether a screen reader runs; the settings'
  // view reads it through the shared state.
  state->screen_reader_on = [keys = std::weak_ptr(records->find<KeyCaptureRecord>()->key_capture)] {
    auto held = keys.lock();
    return held && held->screen_reader_on();
  };
  install_popup(app, state,
                {.ocr = std::make_shared<const ModuleTextRecognition>(desktop.locale(),
                                                               module_beside_program(kTextRecognitionModule)),
                 .system = PopupSystem{desktop.windows(), desktop.monitors(), desktop.processes(), desktop.threads()},
                 .win_events = &desktop.win_events(),
                 .key_capture = records->find<KeyCaptureRecord>()->key_capture,
                 .queue = nullptr,
                 .icons = {icons->site_icons, icons->app_icons}},
                *records);
  runtime::Runtime& jobs = context.runtime ? *context.runtime : runtime::Runtime::shared();
  prepare_popup_targets(desktop, records->find<PopupState>(), jobs);
  install_notice(app, *state, records->find<PopupState>(), notice_timers(desktop.clock()), *records);
  wire_placing(desktop, *records->find<PopupState>());
  wire_library(desktop, state, records->find<PopupState>().get());
  install_capture(app, *state, *records, data_dir, version_text(), discard_toasts(app));
  install_main_window(app, *state, records->find<PopupState>(), notice_timers(desktop.clock()), *records);
  end_key_recordings_when_page_leaves(app, std::string(kMainWindowLabel));
  install_appearance(desktop_appearance(desktop, app, context.post), *records);
  // A window asked to close hides instead: the main window (which ends a pending welcome), the
  // popup (and the queue window while it is placed, which ends the placing). The popup's focus
  // changes reach it through the foreground hook of its install step, not through these owners.
  if (auto appearance = records->find<AppearanceRecord>()) {
    appearance->owners.hide_main_window = [&app] { (void)hide_main_window(app); };
    appearance->owners.hide_popup = [weak = std::weak_ptr(records->find<PopupState>())] {
      if (auto popup = weak.lock()) hide_popup(*popup, true);
    };
  }
  install_paste(state, *records,
                [folders = std::make_shared<const platform::ExplorerFolders>(desktop.windows(), desktop.shell(),
                                                                             desktop.com())](std::uint64_t window) {
                  return folders->explorer_folder_of_window(window);
                });
  connect_paste_to_notice(app, *records);
  // The queue's actions and the quick transform are here; field search comes with its subsystem,
  // until then its presses do nothing.
  HotkeyActions actions;
  actions.paste_next_from_queue = paste_next_hotkey_action(app);
  actions.copy_to_queue = queue_copy_hotkey_action(app, QueueCopyMode::Copy);
  actions.cut_to_queue = queue_copy_hotkey_action(app, QueueCopyMode::Cut);
  actions.clipboard_quick_transform = clipboard_quick_transform_action(app);
  install_hotkey_actions(app, *state, jobs, std::move(actions));
  install_queue_relay(app, state);
  install_queue_window(app, state, *records, notice_timers(desktop.clock()), jobs);

  // The session watch and the worker threads.
  const std::shared_ptr<CaptureState> capture = records->find<CaptureState>();
  capture->history_write_pause = [&clock = desktop.clock()](std::chrono::milliseconds pause) { clock.sleep_for(pause); };
  time_queue_copies(desktop.clock(), capture->queue_copy);
  start_session_watch(desktop, state, capture);
  start_run_end_thread(desktop, state, capture, flags.demo ? clock : nullptr);
  ReminderParts reminder_parts;
  reminder_parts.now_ms = [&clock = desktop.clock()] { return clock.now_ms(); };
  reminder_parts.timers = notice_timers(desktop.clock());
  reminder_parts.presenting = [&monitors = desktop.monitors()] { return platform::user_presenting(monitors); };
  start_reminder_thread(app, std::move(reminder_parts), *records);
  start_trigger_policy_thread(*state, records->find<KeyCaptureRecord>());
  install_update_wiring(app, desktop, *state, *records, data_dir,
                        context.updates ? *context.updates : build_update_source());
  (*store)->start_search_rebuild();
  return records;
}

}  // namespace qm::app
