#include "app/commands/settings/key_recording.h"

#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "base/json/read.h"
#include "base/log.h"
#include "platform/hotkey/hotkey_slot.h"
#include "platform/keyboard_hook/win_v_hook.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

// The recording's order of the slots: the seven recordable ones, then Win+V's.
constexpr std::shared_ptr<platform::HotkeySlot> HotkeySlots::*kRecordingOrder[] = {
    &HotkeySlots::popup,     &HotkeySlots::paste_next,   &HotkeySlots::copy_to_queue,   &HotkeySlots::cut_to_queue,
    &HotkeySlots::open_main, &HotkeySlots::field_search, &HotkeySlots::clipboard_quick, &HotkeySlots::win_v};

template <typename Act>
void each_slot(const AppState& app, Act act) {
  if (!app.platform) return;
  for (auto member : kRecordingOrder)
    if (const auto& slot = app.platform->hotkeys.*member) act(*slot);
}

runtime::Task<void> end_after_time_out(std::shared_ptr<AppState> app, std::shared_ptr<SettingsApplyRecord> apply,
                                       std::uint64_t begun, std::chrono::milliseconds time_out) {
  co_await runtime::sleep_for(time_out);
  // A later recording has its own time-out; one that ended meanwhile needs none.
  if (apply->recordings_begun.load() == begun && (apply->hotkey_recording() || apply->field_key_recording())) {
    log::get("quillmere_lib::commands::settings").info("a key recording timed out; the hotkeys are back");
    end_key_recordings(*app, *apply);
  }
  ++apply->recording_time_outs_passed;
}

}  // namespace

std::expected<HotkeySlotId, json::Error> read_hotkey_slot(const json::Node& node) {
  QM_ASSIGN_OR_RETURN(const std::string text, json::read_string(node));
  static constexpr HotkeySlotId kSlots[] = {HotkeySlotId::Popup,     HotkeySlotId::PasteNext,
                                            HotkeySlotId::CopyToQueue, HotkeySlotId::CutToQueue,
                                            HotkeySlotId::OpenMain,  HotkeySlotId::FieldSearch,
                                            HotkeySlotId::ClipboardQuick};
  std::vector<std::string_view> names;
  for (HotkeySlotId slot : kSlots) {
    if (hotkey_slot_name(slot) == text) return slot;
    names.push_back(hotkey_slot_name(slot));
  }
  return std::unexpected(json::unknown_variant(node, names));
}

std::expected<FieldKeyRole, json::Error> read_field_key_role(const json::Node& node) {
  QM_ASSIGN_OR_RETURN(const std::string text, json::read_string(node));
  if (text == "accept") return FieldKeyRole::Accept;
  if (text == "toggle") return FieldKeyRole::Toggle;
  return std::unexpected(json::unknown_variant(node, {"accept", "toggle"}));
}

platform::HotkeySlot* hotkey_slot(const AppState& app, HotkeySlotId slot) {
  if (!app.platform) return nullptr;
  return (app.platform->hotkeys.*kRecordingOrder[static_cast<std::size_t>(slot)]).get();
}

std::string& hotkey_setting(AppSettings& s, HotkeySlotId slot) {
  switch (slot) {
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

void begin_key_recording(const std::shared_ptr<AppState>& app, SettingsApplyRecord& apply, runtime::Runtime& runtime) {
  each_slot(*app, [](platform::HotkeySlot& slot) { slot.hotkey_suspend(); });
  if (app->platform && app->platform->win_v_hook) app->platform->win_v_hook->win_v_suspend();
  const std::uint64_t begun = ++apply.recordings_begun;
  // The job holds both records; the runtime (the start's, or a test's own) ends before the desktop.
  (void)runtime::spawn(runtime, end_after_time_out(app, apply.shared_from_this(), begun, apply.recording_time_out.load()));
}

void resume_hotkeys_if_idle(const AppState& app, const SettingsApplyRecord& apply) {
  if (apply.hotkey_recording() || apply.field_key_recording()) return;
  each_slot(app, [](platform::HotkeySlot& slot) { slot.hotkey_resume(); });
  if (app.platform && app.platform->win_v_hook) app.platform->win_v_hook->win_v_resume();
}

void end_key_recordings(const AppState& app, SettingsApplyRecord& apply) {
  apply.set_recorded_hotkey(std::nullopt);
  apply.set_recorded_field_key(std::nullopt);
  resume_hotkeys_if_idle(app, apply);
}

void end_key_recordings_when_page_leaves(Shell& shell, std::string window) {
  // The records are looked up each time: the shell outlives them, and they come and go with a start.
  shell.on_page_left([&shell, window = std::move(window)](std::string_view label) {
    if (label != window) return;
    const auto app = shell.state().find<AppState>();
    const auto apply = shell.state().find<SettingsApplyRecord>();
    if (!app || !apply || (!apply->hotkey_recording() && !apply->field_key_recording())) return;
    log::get("quillmere_lib::commands::settings").info("a key recording ended as its page left; the hotkeys are back");
    end_key_recordings(*app, *apply);
  });
}

}  // namespace qm::app
