#include "app/commands/settings/apply_settings.h"

#include <cmath>

#include <fmt/format.h>

#include "app/appearance/theme.h"
#include "app/bridge/bridge_record.h"
#include "app/commands/settings/hotkey_apply.h"
#include "app/field_assist/field_assist_record.h"
#include "app/field_assist/watch_list_reload.h"
#include "app/icons/icons_record.h"
#include "app/key_capture/key_capture_record.h"
#include "app/settings/install_settings.h"
#include "app/shell/shell.h"
#include "app/shell/state_store.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "app/windows/notice/notice_window.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "app/windows/queue/queue_window_record.h"
#include "base/json/write.h"
#include "app/commands/settings/settings_apply_log.h"
#include "base/log.h"
#include "core/icons/site_icon_store.h"
#include "core/keys/field_key.h"
#include "core/placement/popup_resize.h"
#include "core/policy/policy_reader.h"
#include "core/settings/settings_store.h"
#include "platform/autostart/autostart_entry.h"
#include "platform/hotkey/hotkey_key.h"
#include "platform/key_capture/key_capture.h"
#include "platform/screen/screen_monitors.h"
#include "platform/window/explorer_watch.h"
#include "platform/window/window_style.h"

namespace qm::app {

namespace {

log::Logger& popup_size_log() { return log::get("quillmere_lib::popup"); }

// ---- step 2: the popup's size, on the event loop that owns its window ----

std::int32_t to_dip(std::int32_t pixels, std::uint32_t dpi) {
  return static_cast<std::int32_t>(std::lround(static_cast<double>(pixels) * 96.0 / (dpi == 0 ? 96 : dpi)));
}

// Why the size cannot be applied now, or nothing when it was.
std::optional<std::string> resize_popup(PopupRecord& popup, std::uint32_t width, std::uint32_t height) {
  const auto window = popup_hwnd(popup);
  if (!window) return "popup window is missing";
  if (!popup_visible(popup)) return "popup is not on screen";
  if (!popup.styles || !popup.screen) return "popup window is missing";
  const auto rect = popup.styles->window_rect(*window);
  if (!rect) return "the popup's position cannot be read";
  auto monitor = popup.screen->monitor_for_window(*window);
  if (!monitor) return platform_error_text(monitor.error());
  const core::ScreenRect to = core::popup_resized_rect(width, height, rect->x, rect->y, *monitor);
  if (auto moved = popup.styles->move_window_dpi(*window, to.x, to.y, to.width, to.height); !moved)
    return platform_error_text(moved.error());
  if (popup.seams.post_queue_window_refresh) popup.seams.post_queue_window_refresh();
  return std::nullopt;
}

void apply_popup_size(PopupRecord& popup, std::optional<std::uint32_t> want_width, std::optional<std::uint32_t> want_height) {
  if ((!want_width && !want_height) || popup.placing_active.load()) return;
  const auto window = popup_hwnd(popup);
  if (!window || !popup.styles || !popup.screen) return;
  const auto rect = popup.styles->window_rect(*window);
  const auto monitor = popup.screen->monitor_for_window(*window);
  if (!rect || !monitor) return;  // the current size cannot be told
  const std::int32_t current_width = to_dip(rect->width, monitor->dpi);
  const std::int32_t current_height = to_dip(rect->height, monitor->dpi);
  const auto width = want_width.value_or(static_cast<std::uint32_t>(std::max(current_width, 0)));
  const auto height = want_height.value_or(static_cast<std::uint32_t>(std::max(current_height, 0)));
  if (std::cmp_equal(width, current_width) && std::cmp_equal(height, current_height)) return;
  if (auto reason = resize_popup(popup, width, height))
    popup_size_log().debug("popup size ({}, {}) not applied now: {}", width, height, *reason);
}

void post_popup_size(Shell& shell, const AppSettings& record) {
  if (!record.popup_width && !record.popup_height) return;
  const auto popup = shell.state().find<PopupRecord>();
  if (!popup) return;
  auto posted = shell.post([popup, width = record.popup_width, height = record.popup_height] {
    apply_popup_size(*popup, width, height);
  });
  if (!posted) popup_size_log().debug("popup size not applied now: {}", posted.error());
}

// ---- step 7: the field keys ----

platform::FieldChord field_chord(const FieldKey& key, platform::FieldChord fallback) {
  const auto vk = platform::parse_hotkey_key(key.key);
  if (!vk) return fallback;
  return {static_cast<std::uint16_t>(*vk), key.ctrl, key.shift, key.alt, key.win};
}

void apply_field_keys(Shell& shell, const AppSettings& record) {
  const auto capture = shell.state().find<KeyCaptureRecord>();
  if (!capture || !capture->key_capture) return;
  auto accept = parse_field_key_for_role(FieldKeyRole::Accept, record.field_accept_key);
  if (!accept) accept = parse_field_key(kDefaultAcceptKey);
  auto toggle = parse_field_key(record.field_toggle_key);
  if (!toggle) toggle = parse_field_key(kDefaultToggleKey);
  const platform::FieldChord tab{.vk = 0x09};
  const platform::FieldChord ctrl_space{.vk = 0x20, .ctrl = 1};
  capture->key_capture->set_field_keys(accept ? field_chord(*accept, tab) : tab,
                                       toggle ? field_chord(*toggle, ctrl_space) : ctrl_space);
}

// ---- step 11: the foreground watch for pasting pictures as files ----

// A folder window in front is where Ctrl+V pastes pictures as files; key capture watches for it.
platform::ExplorerWatch::Handler on_explorer_foreground(std::weak_ptr<platform::KeyCapture> weak) {
  return [weak = std::move(weak)](std::optional<std::uint64_t> window) {
    const auto capture = weak.lock();
    if (!capture) return;
    if (window && !capture->start_key_capture()) return;
    capture->set_picture_window(window);
  };
}

// The watch's thread runs on the desktop: the exit's stop steps end it, and none starts after them.
void end_explorer_watch_with_the_run(const AppState& app, SettingsApplyRecord& apply) {
  app.run->add_stop_step([weak = apply.weak_from_this()] {
    const auto held = weak.lock();
    if (!held) return;
    std::shared_ptr<platform::ExplorerWatch> watch;
    {
      std::lock_guard lock(held->explorer_watch_mutex);
      held->explorer_watch_ended = true;
      watch = std::move(held->explorer_watch);
    }
  });
}

void apply_explorer_watch(Shell& shell, const AppState& app, SettingsApplyRecord& apply, const AppSettings& record) {
  const bool wanted =
      record.paste_pictures_as_files && !app.policy_set(policy_value_name(PolicyValueName::kDisableExplorerPaste));
  const auto capture = shell.state().find<KeyCaptureRecord>();
  std::shared_ptr<platform::ExplorerWatch> stopped;
  {
    std::lock_guard lock(apply.explorer_watch_mutex);
    if (wanted == (apply.explorer_watch != nullptr) || apply.explorer_watch_ended) return;
    if (!wanted) {
      stopped = std::move(apply.explorer_watch);
    } else {
      const auto* system = app.platform ? app.platform->explorer_watch_system.get() : nullptr;
      std::expected<std::unique_ptr<platform::ExplorerWatch>, PlatformError> started =
          std::unexpected(PlatformError::other("no foreground watch on this desktop"));
      if (system && capture && capture->key_capture)
        started = platform::ExplorerWatch::start(*system, on_explorer_foreground(capture->key_capture));
      if (!started) {
        popup_size_log().warn("windows coming to the front go unwatched; pictures stay unpasted");
        return;
      }
      apply.explorer_watch = std::move(*started);
      if (!apply.explorer_watch_stop_added) {
        apply.explorer_watch_stop_added = true;
        end_explorer_watch_with_the_run(app, apply);
      }
      return;
    }
  }
  // Its thread ends here, outside the lock: the handler it may be running takes no lock of ours.
  stopped.reset();
  if (capture && capture->key_capture) capture->key_capture->set_picture_window(std::nullopt);
}

// ---- step 12: autostart ----

void apply_autostart(AppState& app, const AppSettings& record) {
  const auto* entry = app.platform ? app.platform->autostart.get() : nullptr;
  if (!entry) return;
  const bool want = record.autostart;
  const bool enabled = entry->autostart_state().value_or(false);
  if (entry->autostart_blocked_by_user()) {
    if (!want || !app.settings) return;
    // The Task Manager's choice wins; changed by the store's update, so a save meanwhile stays.
    if (auto saved = app.settings->update_settings([](AppSettings& s) { s.autostart = false; }); !saved)
      settings_apply_log().warn("saving the autostart switch failed: {}", fmt_settings_error(saved.error()));
    return;
  }
  if (enabled == want) return;
  if (auto set = entry->autostart_set(want); !set)
    settings_apply_log().warn("updating the autostart entry failed: {}", platform_error_text(set.error()));
}

// ---- step 13: website symbols ----

void apply_site_icons(Shell& shell, const AppState& app, const AppSettings& record) {
  const bool off = !record.load_site_icons || app.policy_set(policy_value_name(PolicyValueName::kDisableSiteIcons));
  if (off) {
    if (const auto icons = shell.state().find<IconsRecord>(); icons && icons->site_icons)
      icons->site_icons->site_icons_remove_all();
  }
  (void)shell.emit(EventTarget::all(), "site-icons:changed", json::Json(off));
}

}  // namespace

void apply_settings(Shell& shell, AppState& app, SettingsApplyRecord& apply, const AppSettings& record, bool notify) {
  const HotkeyApply hotkeys{shell, app, apply};
  const auto recording = [&apply] { return apply.hotkey_recording() || apply.field_key_recording(); };

  // 1. The popup hotkey and Win+V.
  if (!recording()) apply_popup_hotkey(hotkeys, record, notify);
  // 2. The popup's size.
  post_popup_size(shell, record);
  // 3. The queue and notice windows.
  if (const auto queue = shell.state().find<QueueWindowRecord>()) {
    // The next showing places the window afresh; the rows follow `queueShown` and the texts.
    {
      std::lock_guard lock(queue->lock);
      queue->tray_memo.reset();
      queue->own_memo.reset();
    }
    if (queue->refresh_rows) queue->refresh_rows();
  }
  if (const auto notice = shell.state().find<NoticeRecord>()) post_notice_refresh(notice);
  // 4. The queue's hotkeys.
  for (auto kind : {HotkeySlotId::PasteNext, HotkeySlotId::CopyToQueue, HotkeySlotId::CutToQueue})
    apply_hotkey_slot(hotkeys, kind, record);
  // 5. The typed clip triggers, and with them field search's trigger, which the watch takes from
  // the record in force.
  if (app.refresh_clip_triggers) app.refresh_clip_triggers();
  // 6. Field search's hotkey.
  apply_field_search_hotkey(hotkeys, record);
  share_hotkey_chords(hotkeys);
  // 7. The field keys.
  apply_field_keys(shell, record);
  // 8. The field assignments.
  if (const auto assist = shell.state().find<FieldAssistRecord>()) reload_field_assignments(*assist, app);
  // 9. The main window's hotkey.
  if (!recording()) apply_open_main_hotkey(hotkeys, record);
  // 10. Field search once more, the quick transform's hotkey.
  apply_field_search_hotkey(hotkeys, record);
  apply_hotkey_slot(hotkeys, HotkeySlotId::ClipboardQuick, record);
  share_hotkey_chords(hotkeys);
  // 11. The foreground watch.
  apply_explorer_watch(shell, app, apply, record);
  // 12. Autostart.
  apply_autostart(app, record);
  // 13. Website symbols.
  apply_site_icons(shell, app, record);
  // 14. The browser extension: its switch (switching off says bye to every browser; a change
  // has the field watch look at the window in front again, whose fields the extension now
  // reports or no longer does), then the excluded websites to every connection whose list differs.
  if (auto bridge = shell.state().find<BridgeRecord>()) {
    if (bridge->set_enabled(record.browser_extension_enabled))
      if (const auto assist = shell.state().find<FieldAssistRecord>(); assist && assist->parts.refresh_watch)
        assist->parts.refresh_watch();
    bridge->broadcast_prefs(record.excluded_sites);
    (void)shell.emit(EventTarget::all(), "browsers:changed", nullptr);
  }
  // 15. The appearance.
  if (record.accent.kind == AccentKind::Windows) watch_system_theme(shell);
  apply_appearance(shell, record.theme, record.accent, record.window_backdrop, false);
  // 16.
  apply.set_applied();
  emit_settings_changed(shell, app, &apply);
}

void apply_settings(Shell& shell, const AppSettings& record, bool notify) {
  const auto app = shell.state().find<AppState>();
  const auto apply = shell.state().find<SettingsApplyRecord>();
  if (!app || !apply) return;
  apply_settings(shell, *app, *apply, record, notify);
}

void apply_settings_at_start(Shell& shell) {
  const auto app = shell.state().find<AppState>();
  if (!app) return;
  const auto apply = install_settings(shell.state());
  apply->set_registered_binding(registered_bindings(*app));
  apply_settings(shell, *app, *apply, app->settings ? app->settings->current_settings() : default_settings(), true);
}

}  // namespace qm::app
