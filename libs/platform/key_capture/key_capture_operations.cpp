// The operations of key capture on its state record; each holds the state lock for its body.
#include <algorithm>

#include "base/log.h"
#include "os/input.h"
#include "os/window_constants.h"
#include "os/windows.h"
#include "platform/hotkey/hotkey_key.h"
#include "platform/key_capture/key_capture.h"
#include "platform/key_capture/key_capture_hooks.h"
#include "platform/key_capture/mouse_hook.h"
#include "platform/keyboard_hook/repeat_wait.h"

namespace qm::platform {

namespace {

namespace msg = capture_message;
namespace ev = capture_event;

constexpr std::array<std::uint16_t, 3> kImeLanguages{0x04, 0x11, 0x12};  // Chinese, Japanese, Korean
constexpr FieldChord kDefaultAcceptChord{.vk = 0x09};
constexpr FieldChord kDefaultToggleChord{.vk = 0x20, .ctrl = 1};

log::Logger& operations_log() { return log::get(kKeyCaptureLogTarget); }

void end_query_in_state(KeyCaptureState& s) {
  if (s.query_state == kQueryNone) return;
  s.query_state = kQueryNone;
  s.send_to_worker(msg::Forward{ev::Query{ev::QueryEnded{s.query_id}, 0}});
}

}  // namespace

void hold_keyboard_while_capturing(os::Input& input, KeyCaptureState& state) {
  if (state.keyboard_held == state.capturing) return;
  state.keyboard_held = state.capturing;
  input.hold_keyboard(state.capturing);
}

std::uint32_t KeyCapture::repeat_wait_now() const { return current_repeat_wait(system_.input); }

void KeyCapture::wake_hook_thread() const { post_capture_wake(system_.windows, *state_); }

// Capture starts and the mouse hook is installed outside the state lock: the hook thread takes
// that lock to decide about its mouse hook, so holding it across the call would never return.
bool KeyCapture::capture_keys_for_popup(std::uint64_t target_window, std::uint64_t popup_window) {
  auto started = ensure_running();
  if (!started) return false;
  const std::uint32_t thread = system_.windows.get_window_thread_process_id(target_window).thread_id;
  const std::uint64_t layout = system_.input.get_keyboard_layout(thread);
  const std::uint32_t wait = repeat_wait_now();
  {
    KeyCaptureState& s = *state_;
    std::lock_guard lock(s.lock);
    s.popup_layout = layout;
    s.repeat_wait_ms = wait;
    s.capturing = true;
    s.clicked_tray_area = false;
    s.target_window = target_window;
    s.popup_window = popup_window;
    s.field_state = kFieldNone;
    s.pick_state = kPickNone;
    s.hold_state = kHoldNone;
    s.query_state = kQueryNone;
    s.recent_presses = {};
    s.swallowed.reset();
    s.send_to_worker(msg::ResetTyping{});
    hold_keyboard_while_capturing(system_.input, s);
  }
  auto installed = call_and_wait(started->thread, [&] { update_mouse_hook(*started->hooks); });
  if (!installed)
    operations_log().warn("mouse hook not installed, its thread went away: {}", platform_error_text(installed.error()));
  return true;
}

void KeyCapture::key_capture_release() {
  std::lock_guard lock(state_->lock);
  state_->capturing = false;
  hold_keyboard_while_capturing(system_.input, *state_);
  wake_hook_thread();
}

bool KeyCapture::key_capture_active() const {
  std::lock_guard lock(state_->lock);
  return state_->capturing;
}

// A field offer may come while nothing else needs the hook (no trigger to watch): without a
// running capture the offer's keys would never be seen.
bool KeyCapture::capture_keys_for_field(std::uint64_t field_window, std::uint64_t token, std::uint8_t flag) {
  if (field_window == 0 || !ensure_running()) return false;
  const std::uint32_t wait = repeat_wait_now();
  KeyCaptureState& s = *state_;
  std::lock_guard lock(s.lock);
  s.repeat_wait_ms = wait;
  if (field_window == 0 || s.pick_state != kPickNone || s.capturing) return false;
  s.lock_key_held = false;
  s.field_state = kFieldBegun;
  s.field_window = field_window;
  s.field_token = token;
  s.field_flag = flag;
  s.field_switch = 0;
  s.field_trigger_seen = 0;
  return true;
}

void KeyCapture::end_field_capture(std::optional<std::uint64_t> token) {
  std::lock_guard lock(state_->lock);
  if (!token || *token == state_->field_token) state_->field_state = kFieldNone;
}

void KeyCapture::set_field_capture_switch(std::uint64_t token, bool on) {
  std::lock_guard lock(state_->lock);
  if (state_->field_state != kFieldNone && state_->field_token == token) state_->field_switch = on ? 1 : 0;
}

void KeyCapture::arm_field_capture_accept(std::uint64_t token, std::uint32_t time) {
  KeyCaptureState& s = *state_;
  std::lock_guard lock(s.lock);
  if (s.field_token != token || (s.field_state != kFieldBegun && s.field_state != kFieldToggled)) return;
  s.field_state = kFieldArmed;
  s.field_armed_time = time;
}

void KeyCapture::hand_back_field_capture(std::uint64_t token) {
  KeyCaptureState& s = *state_;
  std::lock_guard lock(s.lock);
  if (s.field_token == token && (s.field_state == kFieldToggled || s.field_state == kFieldArmed))
    s.field_state = kFieldEnded;
}

bool KeyCapture::refresh_field_capture(std::uint64_t token, std::uint8_t flag) {
  KeyCaptureState& s = *state_;
  std::lock_guard lock(s.lock);
  if (s.field_state == kFieldNone || s.field_token != token) return false;
  s.field_flag = flag;
  return true;
}

std::optional<std::uint64_t> KeyCapture::begin_field_query(std::uint64_t window) {
  KeyCaptureState& s = *state_;
  std::lock_guard lock(s.lock);
  if (!s.offers_allowed()) return std::nullopt;
  s.hold_state = kHoldNone;
  s.query_id = s.take_offer_id();
  s.query_window = window;
  s.query_state = kQueryOpen;
  s.send_to_worker(msg::Forward{ev::Query{ev::QueryBegun{s.query_id, window}, 0}});
  return s.query_id;
}

bool KeyCapture::field_query_open(std::uint64_t id) const {
  std::lock_guard lock(state_->lock);
  return state_->query_state != kQueryNone && state_->query_id == id;
}

void KeyCapture::keep_field_query_keys(std::uint64_t id) {
  std::lock_guard lock(state_->lock);
  if (state_->query_state != kQueryNone && state_->query_id == id) state_->query_state = kQueryKeysKept;
}

void KeyCapture::end_field_query(std::uint64_t id) {
  std::lock_guard lock(state_->lock);
  if (state_->query_id == id) end_query_in_state(*state_);
}

HeldOffer KeyCapture::hold_trigger_offer(std::uint64_t window, bool is_search_trigger) {
  const std::uint32_t now = system_.windows.get_tick_count();
  KeyCaptureState& s = *state_;
  std::lock_guard lock(s.lock);
  const auto id = s.hold_offer(window, now, is_search_trigger);
  if (!id) return {};
  return {true, *id};
}

std::uint8_t KeyCapture::confirm_trigger_offer(std::uint64_t id, std::uint64_t confirmation) {
  const std::uint32_t wait = repeat_wait_now();
  KeyCaptureState& s = *state_;
  std::lock_guard lock(s.lock);
  s.repeat_wait_ms = wait;
  if (s.hold_state == kHoldNone || s.hold_id != id) return 0;
  if (s.hold_confirmation == 0) s.hold_confirmation = confirmation;
  return s.hold_state == kHoldAcceptTaken ? 2 : 1;
}

void KeyCapture::mark_trigger_preview_shown(std::uint64_t confirmation, std::uint32_t tag) {
  KeyCaptureState& s = *state_;
  std::lock_guard lock(s.lock);
  if (s.hold_state != kHoldHeld || s.hold_confirmation != confirmation) return;
  s.hold_state = kHoldPreviewShown;
  s.hold_preview_tag = tag;
}

bool KeyCapture::release_trigger_offer(std::uint64_t id) {
  KeyCaptureState& s = *state_;
  std::lock_guard lock(s.lock);
  if (s.hold_state == kHoldNone || s.hold_id != id || s.hold_confirmation != 0) return false;
  const bool accepted = s.hold_state == kHoldAcceptTaken;
  s.hold_state = kHoldNone;
  if (s.hold_is_search_trigger && s.query_id == id) end_query_in_state(s);
  return accepted;
}

void KeyCapture::withdraw_trigger_hold(std::uint64_t confirmation) {
  std::lock_guard lock(state_->lock);
  if (state_->hold_state != kHoldNone && state_->hold_confirmation == confirmation) state_->hold_state = kHoldNone;
}

void KeyCapture::key_capture_paste_done(std::uint64_t token) {
  KeyCaptureState& s = *state_;
  std::lock_guard lock(s.lock);
  if (s.field_state == kFieldNone || s.field_token != token) return;
  if (s.field_state == kFieldAccepted) s.field_state = kFieldEnded;
  s.field_trigger_seen = 0;
}

bool KeyCapture::begin_field_pick() {
  auto started = ensure_running();
  if (!started) return false;
  const std::uint32_t wait = repeat_wait_now();
  const bool swapped = system_.windows.get_system_metrics(os::kSmSwapButton) != 0;
  const std::uint32_t now = system_.windows.get_tick_count();
  {
    KeyCaptureState& s = *state_;
    std::lock_guard lock(s.lock);
    s.repeat_wait_ms = wait;
    if (s.capturing) return false;
    s.field_state = kFieldNone;
    s.pick_deadline = now + kPickTimeoutMs;
    s.pick_primary_left = !swapped;
    s.pick_state = kPickRunning;
  }
  auto armed = call_and_wait(started->thread, [&] {
    update_mouse_hook(*started->hooks);
    (void)set_message_timer(started->thread, kPickTimerId, kPickTimeoutMs);
  });
  if (!armed)
    operations_log().warn("picking has no mouse hook, its thread went away: {}", platform_error_text(armed.error()));
  return true;
}

void KeyCapture::end_field_pick() {
  std::lock_guard lock(state_->lock);
  state_->pick_state = kPickNone;
  wake_hook_thread();
}

void KeyCapture::field_pick_ready() {
  std::lock_guard lock(state_->lock);
  if (state_->pick_state == kPickTaken) state_->pick_state = kPickRunning;
}

std::uint8_t KeyCapture::pick_state() const {
  std::lock_guard lock(state_->lock);
  return state_->pick_state;
}

// A search trigger that is not allowed is not watched for either: a hold of it would open the
// query the caller just refused.
void KeyCapture::set_typing_watch(bool on, bool search_trigger_allowed, std::vector<TriggerText> trigger_texts,
                                  std::optional<std::string> search_trigger) {
  KeyCaptureState& s = *state_;
  std::lock_guard lock(s.lock);
  s.watch_on = on;
  if (!on) {
    s.hold_state = kHoldNone;
    s.query_state = kQueryNone;
  }
  if (!search_trigger_allowed) {
    s.query_state = kQueryNone;
    search_trigger.reset();
  }
  s.send_to_worker(msg::SetTriggers{std::move(trigger_texts), std::move(search_trigger)});
  wake_hook_thread();
}

void KeyCapture::set_field_keys(std::optional<FieldChord> accept, std::optional<FieldChord> toggle) {
  std::lock_guard lock(state_->lock);
  state_->accept_chord = accept.value_or(kDefaultAcceptChord);
  state_->toggle_chord = toggle.value_or(kDefaultToggleChord);
}

void KeyCapture::set_picture_window(std::optional<std::uint64_t> window) {
  std::lock_guard lock(state_->lock);
  state_->picture_window = window.value_or(0);
}

std::pair<FieldChord, FieldChord> KeyCapture::field_keys() const {
  std::lock_guard lock(state_->lock);
  return {state_->accept_chord, state_->toggle_chord};
}

std::optional<std::uint64_t> KeyCapture::picture_window() const {
  std::lock_guard lock(state_->lock);
  if (state_->picture_window == 0) return std::nullopt;
  return state_->picture_window;
}

void KeyCapture::set_tray_area(std::optional<TrayRect> area) {
  std::lock_guard lock(state_->lock);
  state_->tray_area = area ? TrayArea{true, area->x, area->y, area->width, area->height} : TrayArea{};
}

void KeyCapture::set_own_windows(std::uint64_t notice_window, std::uint64_t queue_window) {
  std::lock_guard lock(state_->lock);
  state_->notice_window = notice_window;
  state_->queue_window = queue_window;
}

void KeyCapture::set_passing_chords(std::span<const Hotkey> chords) {
  std::array<PassingChord, kPassingChordSlots> slots{};
  std::size_t filled = 0;
  std::size_t left_out = 0;
  for (const Hotkey& chord : chords) {
    const auto vk = parse_hotkey_key(chord.key);
    if (!vk) continue;
    if (filled == slots.size()) {
      ++left_out;
      continue;
    }
    const auto bit = [&](std::uint32_t flag) { return static_cast<std::uint8_t>((chord.modifiers & flag) != 0); };
    slots[filled++] = {bit(kModCtrl), bit(kModAlt), bit(kModShift), bit(kModWin), static_cast<std::uint16_t>(*vk)};
  }
  {
    std::lock_guard lock(state_->lock);
    state_->passing_chords = slots;
  }
  if (left_out > 0)
    operations_log().warn("{} registered chords past the first {} do not pass", left_out, kPassingChordSlots);
}

bool KeyCapture::layout_uses_ime(std::uint64_t window) const {
  const std::uint32_t thread = window == 0 ? 0 : system_.windows.get_window_thread_process_id(window).thread_id;
  const auto language = static_cast<std::uint16_t>(system_.input.get_keyboard_layout(thread) & 0x3FF);
  return std::ranges::find(kImeLanguages, language) != kImeLanguages.end();
}

bool KeyCapture::screen_reader_on() const {
  return system_.windows.system_parameters_info(os::kSpiGetScreenReader).value_or(0) != 0;
}

}  // namespace qm::platform
