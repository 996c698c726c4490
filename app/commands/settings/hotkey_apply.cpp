#include "app/commands/settings/hotkey_apply.h"

#include <nlohmann/json.hpp>

#include "app/key_capture/key_capture_record.h"
#include "app/shell/shell.h"
#include "app/shell/state_store.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "app/windows/notice/show_toast.h"
#include "app/windows/notice/toast.h"
#include "app/commands/settings/settings_apply_log.h"
#include "base/log.h"
#include "core/keys/hotkey.h"
#include "core/policy/policy_reader.h"
#include "platform/hotkey/hotkey_slot.h"
#include "platform/key_capture/key_capture.h"
#include "platform/keyboard_hook/win_v_hook.h"
#include "platform/shell_shortcuts/shell_shortcuts.h"

namespace qm::app {

namespace {

using platform::HotkeyOutcome;
using platform::HotkeySlot;


const Hotkey& win_v_chord() {
  static const Hotkey chord{"V", kModWin};
  return chord;
}

std::string_view kind_log_name(HotkeySlotId kind) {
  switch (kind) {
    case HotkeySlotId::Popup: return "Popup";
    case HotkeySlotId::PasteNext: return "PasteNext";
    case HotkeySlotId::CopyToQueue: return "CopyToQueue";
    case HotkeySlotId::CutToQueue: return "CutToQueue";
    case HotkeySlotId::OpenMain: return "OpenMain";
    case HotkeySlotId::FieldSearch: return "FieldSearch";
    case HotkeySlotId::ClipboardQuick: return "ClipboardQuick";
  }
  return "";
}

std::shared_ptr<HotkeySlot> slot_of(const HotkeySlots& slots, HotkeySlotId kind) {
  switch (kind) {
    case HotkeySlotId::Popup: return slots.popup;
    case HotkeySlotId::PasteNext: return slots.paste_next;
    case HotkeySlotId::CopyToQueue: return slots.copy_to_queue;
    case HotkeySlotId::CutToQueue: return slots.cut_to_queue;
    case HotkeySlotId::OpenMain: return slots.open_main;
    case HotkeySlotId::FieldSearch: return slots.field_search;
    case HotkeySlotId::ClipboardQuick: return slots.clipboard_quick;
  }
  return nullptr;
}

const std::string& setting_of(const AppSettings& s, HotkeySlotId kind) {
  switch (kind) {
    case HotkeySlotId::Popup: return s.hotkey;
    case HotkeySlotId::PasteNext: return s.paste_next_hotkey;
    case HotkeySlotId::CopyToQueue: return s.copy_to_queue_hotkey;
    case HotkeySlotId::CutToQueue: return s.cut_to_queue_hotkey;
    case HotkeySlotId::OpenMain: return s.open_main_hotkey;
    case HotkeySlotId::FieldSearch: return s.field_search_hotkey;
    case HotkeySlotId::ClipboardQuick: return s.clipboard_quick_hotkey;
  }
  return s.hotkey;
}

const PlatformServices* services(const HotkeyApply& to) { return to.app.platform.get(); }

bool recording(const HotkeyApply& to) { return to.apply.hotkey_recording() || to.apply.field_key_recording(); }

bool up_to_date(const HotkeySlot& slot, const Hotkey& chord) {
  const auto bound = slot.hotkey_binding();
  return bound && bound->modifiers == chord.modifiers && bound->key == chord.key && !slot.hotkey_is_suspended();
}

// None when the slot was up to date already: then nothing was registered.
std::optional<HotkeyOutcome> bind(HotkeySlot& slot, const Hotkey& chord) {
  if (up_to_date(slot, chord)) return std::nullopt;
  return slot.hotkey_set_binding(chord);
}

void clear(const std::shared_ptr<HotkeySlot>& slot) {
  if (slot) slot->hotkey_clear();
}

}  // namespace

void apply_popup_hotkey(const HotkeyApply& to, const AppSettings& record, bool notify) {
  const PlatformServices* platform = services(to);
  if (!platform || !platform->hotkeys.popup) return;
  HotkeySlot& popup = *platform->hotkeys.popup;
  const std::optional<Hotkey> chord = parse_hotkey(record.hotkey);
  if (!chord) {
    settings_apply_log().warn("stored popup hotkey '{}' is invalid, using Win+V", record.hotkey);
    popup.hotkey_clear();
    take_over_win_v(to);
    return;
  }
  if (*chord == win_v_chord()) {
    popup.hotkey_clear();
    take_over_win_v(to);
    return;
  }
  const std::optional<HotkeyOutcome> outcome = bind(popup, *chord);
  if (!outcome || *outcome == HotkeyOutcome::Registered) {
    hand_back_win_v(to);
    return;
  }
  const std::string text = format_hotkey(*chord);
  settings_apply_log().warn("registering popup hotkey {} failed, falling back to Win+V", text);
  popup.hotkey_clear();
  take_over_win_v(to);
  if (notify) show_toast(to.shell, Toast{"toast.hotkeyConflict", toast_args({{"hotkey", text}})});
}

void take_over_win_v(const HotkeyApply& to) {
  const PlatformServices* platform = services(to);
  if (!platform) return;
  to.apply.change_win_v([&](WinVState& w) {
    if (platform->shell_shortcuts) {
      if (auto taken = platform->shell_shortcuts->shortcuts_take_win_v()) {
        if (*taken) {
          w.explorer_restarted = false;
          w.taken_unseen = true;
        }
        w.hand_back_needs_restart = false;
      } else {
        settings_apply_log().warn("Explorer could not be told to leave Win+V alone: {}", platform_error_text(taken.error()));
      }
    }
    bool registered = false;
    if (platform->hotkeys.win_v) {
      const auto outcome = bind(*platform->hotkeys.win_v, win_v_chord());
      registered = !outcome || *outcome == HotkeyOutcome::Registered;
    }
    if (registered) {
      if (platform->win_v_hook) platform->win_v_hook->win_v_set_wanted(false);
      w.route = WinVRoute::Hotkey;
      w.explorer_restart_pending = false;
      return;
    }
    const bool hooked = platform->win_v_hook && platform->win_v_hook->win_v_set_wanted(true);
    w.route = hooked ? WinVRoute::Hook : WinVRoute::Unavailable;
    w.explorer_restart_pending = !w.explorer_restarted;
  });
}

void hand_back_win_v(const HotkeyApply& to) {
  const PlatformServices* platform = services(to);
  if (!platform) return;
  to.apply.change_win_v([&](WinVState& w) {
    clear(platform->hotkeys.win_v);
    if (platform->win_v_hook) platform->win_v_hook->win_v_set_wanted(false);
    if (platform->shell_shortcuts) {
      if (auto released = platform->shell_shortcuts->shortcuts_release_win_v()) {
        // Explorer that never saw the takeover still holds Win+V and needs no restart.
        if (*released) w.hand_back_needs_restart = !w.taken_unseen;
        w.taken_unseen = false;
      } else {
        settings_apply_log().warn("Win+V could not be handed back to Explorer: {}", platform_error_text(released.error()));
      }
    }
    w.explorer_restart_pending = w.hand_back_needs_restart;
    w.route = WinVRoute::Off;
  });
}

void apply_hotkey_slot(const HotkeyApply& to, HotkeySlotId kind, const AppSettings& record) {
  if (recording(to)) return;
  const PlatformServices* platform = services(to);
  const auto slot = platform ? slot_of(platform->hotkeys, kind) : nullptr;
  if (!slot) return;
  const std::string& text = setting_of(record, kind);
  const std::optional<Hotkey> chord = parse_hotkey(text);
  if (!chord) {
    if (!text.empty()) settings_apply_log().warn("{} hotkey '{}' is invalid, leaving it unregistered", kind_log_name(kind), text);
    slot->hotkey_clear();
    return;
  }
  const auto outcome = bind(*slot, *chord);
  if (outcome && *outcome != HotkeyOutcome::Registered)
    settings_apply_log().warn("registering the {} hotkey {} failed: {}", kind_log_name(kind), format_hotkey(*chord),
                     platform::hotkey_outcome_name(*outcome));
}

void apply_open_main_hotkey(const HotkeyApply& to, const AppSettings& record) {
  const PlatformServices* platform = services(to);
  if (!platform || !platform->hotkeys.open_main) return;
  HotkeySlot& slot = *platform->hotkeys.open_main;
  const std::optional<Hotkey> chord = parse_hotkey(record.open_main_hotkey);
  if (!chord) {
    slot.hotkey_clear();
    share_hotkey_chords(to);
    return;
  }
  const auto outcome = bind(slot, *chord);
  if (!outcome) return;
  if (*outcome != HotkeyOutcome::Registered)
    settings_apply_log().warn("registering the main window's hotkey {} failed: {}", format_hotkey(*chord),
                     platform::hotkey_outcome_name(*outcome));
  share_hotkey_chords(to);
}

void apply_field_search_hotkey(const HotkeyApply& to, const AppSettings& record) {
  if (recording(to)) return;
  const PlatformServices* platform = services(to);
  if (!platform || !platform->hotkeys.field_search) return;
  HotkeySlot& slot = *platform->hotkeys.field_search;
  const bool hotkey_mode = record.field_search_mode != FieldSearchMode::Trigger;
  const std::optional<Hotkey> chord = hotkey_mode ? parse_hotkey(record.field_search_hotkey) : std::nullopt;
  const bool allowed = !to.app.policy_set(policy_value_name(PolicyValueName::kDisableTriggers));
  if (chord && allowed) {
    const auto outcome = bind(slot, *chord);
    if (!outcome) return;
    if (*outcome != HotkeyOutcome::Registered)
      settings_apply_log().warn("registering the search hotkey {} failed: {}", format_hotkey(*chord),
                       platform::hotkey_outcome_name(*outcome));
    share_hotkey_chords(to);
    return;
  }
  slot.hotkey_clear();
  share_hotkey_chords(to);
}

void share_hotkey_chords(const HotkeyApply& to) {
  const PlatformServices* platform = services(to);
  const auto record = to.shell.state().find<KeyCaptureRecord>();
  if (!platform || !record || !record->key_capture) return;
  const HotkeySlots& s = platform->hotkeys;
  std::vector<Hotkey> chords;
  for (const auto& slot : {s.popup, s.win_v, s.paste_next, s.copy_to_queue, s.cut_to_queue, s.open_main,
                           s.field_search, s.clipboard_quick}) {
    if (!slot) continue;
    if (auto bound = slot->hotkey_binding()) chords.push_back(std::move(*bound));
  }
  record->key_capture->set_passing_chords(chords);
}

SettingsApplyRecord::RegisteredBinding registered_bindings(const AppState& app) {
  std::weak_ptr<PlatformServices> weak = app.platform;
  return [weak](HotkeySlotId kind) -> std::optional<Hotkey> {
    const auto platform = weak.lock();
    const auto slot = platform ? slot_of(platform->hotkeys, kind) : nullptr;
    if (!slot) return std::nullopt;
    return slot->hotkey_binding();
  };
}

}  // namespace qm::app
