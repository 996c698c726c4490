#include "platform/key_capture/capture_keyboard_proc.h"

#include <mutex>
#include <optional>

#include "os/input.h"
#include "os/windows.h"
#include "platform/key_capture/key_capture_hooks.h"
#include "platform/key_capture/key_class.h"
#include "platform/keyboard_hook/own_input_marker.h"

namespace qm::platform {

namespace {

namespace msg = capture_message;
namespace ev = capture_event;

constexpr std::uint16_t kKbBack = 0x08;
constexpr std::uint16_t kKbTab = 0x09;
constexpr std::uint16_t kKbClear = 0x0C;
constexpr std::uint16_t kKbReturn = 0x0D;
constexpr std::uint16_t kKbShift = 0x10;
constexpr std::uint16_t kKbControl = 0x11;
constexpr std::uint16_t kKbMenu = 0x12;
constexpr std::uint16_t kKbCapital = 0x14;
constexpr std::uint16_t kKbEscape = 0x1B;
constexpr std::uint16_t kKbPrior = 0x21;
constexpr std::uint16_t kKbUp = 0x26;
constexpr std::uint16_t kKbDown = 0x28;
constexpr std::uint16_t kKbSnapshot = 0x2C;
constexpr std::uint16_t kKbInsert = 0x2D;
constexpr std::uint16_t kKbDelete = 0x2E;
constexpr std::uint16_t kKbV = 0x56;
constexpr std::uint16_t kKbLWin = 0x5B;
constexpr std::uint16_t kKbRWin = 0x5C;
constexpr std::uint16_t kKbSleep = 0x5F;
constexpr std::uint16_t kKbNumLock = 0x90;
constexpr std::uint16_t kKbScroll = 0x91;
constexpr std::uint16_t kKbLShift = 0xA0;
constexpr std::uint16_t kKbRShift = 0xA1;
constexpr std::uint16_t kKbLControl = 0xA2;
constexpr std::uint16_t kKbRControl = 0xA3;
constexpr std::uint16_t kKbLMenu = 0xA4;
constexpr std::uint16_t kKbRMenu = 0xA5;
constexpr std::uint16_t kKbBrowserFirst = 0xA6;  // browser, volume, media and launch keys
constexpr std::uint16_t kKbLaunchLast = 0xB7;
constexpr std::uint32_t kHoldConfirmWaitMs = 1500;
constexpr std::uint32_t kArmedAcceptWaitMs = 400;

// The left and right modifier keys as the snapshot read them.
enum ModifierSide : std::uint8_t { kLShift, kRShift, kLCtrl, kRCtrl, kLAlt, kRAlt, kLWin, kRWin, kSides };
constexpr std::array<std::uint16_t, kSides> kSideKeys{kKbLShift,   kKbRShift, kKbLControl, kKbRControl,
                                                      kKbLMenu,    kKbRMenu,  kKbLWin,     kKbRWin};

struct KeySnapshot {
  std::uint16_t vk = 0;
  std::uint16_t scan = 0;
  std::uint32_t time = 0;
  bool extended = false;
  bool injected = false;
  bool down = false;
  std::uint64_t foreground = 0;
  bool popup_visible = false;
  bool notice_visible = false;
  bool insert_down = false;
  bool caps_down = false;
  bool already_down = false;  // the key was down before this event: an auto-repeat of a passed key
  std::array<bool, kSides> sides{};
  bool ctrl = false, alt = false, shift = false, win = false;

  std::uint32_t modifiers() const { return modifier_word(ctrl, alt, shift, win); }
  bool plain() const { return !ctrl && !alt && !shift && !win; }

  static std::uint32_t modifier_word(bool c, bool a, bool s, bool w) {
    return (c ? msg::kModifierCtrl : 0) | (a ? msg::kModifierAlt : 0) | (s ? msg::kModifierShift : 0) |
           (w ? msg::kModifierWin : 0);
  }
};

// What one event has to tell the worker, sent in a fixed order once the decisions are made.
struct KeyOutbox {
  std::optional<ev::Signal> signal;
  bool reset_typing = false;
  std::optional<ev::TriggerOfferEnded> offer_ended;
  std::optional<ev::Query> query;
  std::optional<ev::PictureCtrlV> picture;
  std::optional<msg::TypedKey> typed;
  bool mask_tap = false;
  std::optional<msg::ModifiersChanged> modifiers;
  std::optional<msg::PopupKey> popup_key;
  std::optional<msg::EndedAtKey> ended_at_key;
};

bool key_is_down(const os::Input& input, std::uint16_t vk) {
  return (static_cast<std::uint16_t>(input.get_async_key_state(vk)) & 0x8000) != 0;
}

bool is_modifier_key(std::uint16_t vk) {
  return (vk >= kKbShift && vk <= kKbMenu) || vk == kKbLWin || vk == kKbRWin || (vk >= kKbLShift && vk <= kKbRMenu);
}

bool swallowed_bit(const KeyCaptureState& s, std::uint16_t vk) { return vk < s.swallowed.size() && s.swallowed[vk]; }

KeySnapshot take_snapshot(const KeyCaptureHooks& hooks, std::uint64_t message, const os::KbdLlHookStruct& e) {
  const KeyCaptureState& s = *hooks.state;
  KeySnapshot k;
  k.vk = static_cast<std::uint16_t>(e.vk_code & 0xFFFF);
  k.scan = static_cast<std::uint16_t>(e.scan_code);
  k.time = e.time;
  k.extended = (e.flags & os::kLlkhfExtended) != 0;
  k.injected = (e.flags & os::kLlkhfInjected) != 0;
  k.down = message == os::kWmKeyDown || message == os::kWmSysKeyDown;
  k.foreground = hooks.windows.get_foreground_window();
  k.popup_visible = s.popup_window != 0 && hooks.windows.is_window_visible(s.popup_window);
  k.notice_visible = s.notice_window != 0 && hooks.windows.is_window_visible(s.notice_window);
  k.insert_down = key_is_down(hooks.input, kKbInsert);
  k.caps_down = key_is_down(hooks.input, kKbCapital);
  k.already_down = key_is_down(hooks.input, k.vk);
  for (std::size_t i = 0; i < kSides; ++i) k.sides[i] = key_is_down(hooks.input, kSideKeys[i]);
  k.shift = k.sides[kLShift] || k.sides[kRShift];
  k.ctrl = k.sides[kLCtrl] || k.sides[kRCtrl];
  k.alt = k.sides[kLAlt] || k.sides[kRAlt];
  k.win = k.sides[kLWin] || k.sides[kRWin];
  return k;
}

bool always_passes(const KeySnapshot& k) {
  if (k.win) return true;
  switch (k.vk) {
    case kKbSleep: case kKbNumLock: case kKbScroll: case kKbCapital: case kKbSnapshot: return true;
    default: break;
  }
  if (k.vk >= kKbBrowserFirst && k.vk <= kKbLaunchLast) return true;
  if (k.alt && k.vk == kKbTab) return true;
  return k.vk == kKbEscape && k.ctrl != k.alt;
}

bool matches_passing_chord(const KeyCaptureState& s, const KeySnapshot& k) {
  const PassingChord mine{static_cast<std::uint8_t>(k.ctrl), static_cast<std::uint8_t>(k.alt),
                          static_cast<std::uint8_t>(k.shift), static_cast<std::uint8_t>(k.win), k.vk};
  for (const PassingChord& chord : s.passing_chords)
    if (chord.vk != 0 && chord == mine) return true;
  return false;
}

bool matches_field_chord(const FieldChord& chord, const KeySnapshot& k) {
  return chord.vk != 0 && chord.vk == k.vk && (chord.ctrl != 0) == k.ctrl && (chord.alt != 0) == k.alt &&
         (chord.shift != 0) == k.shift && (chord.win != 0) == k.win;
}

bool key_ignorable(const KeyCaptureState& s, const KeySnapshot& k, bool navigation_allowed) {
  switch (k.vk) {
    case kKbShift: case kKbControl: case kKbMenu: case kKbCapital: case kKbSnapshot: case kKbLWin: case kKbRWin:
    case kKbSleep: case kKbNumLock: case kKbScroll: return true;
    default: break;
  }
  if (k.vk >= kKbLShift && k.vk <= kKbLaunchLast) return true;
  if (!navigation_allowed) return false;
  if (k.insert_down || s.lock_key_held || k.caps_down || k.vk == kKbInsert) return true;
  return !k.extended && (k.vk == kKbClear || (k.vk >= kKbPrior && k.vk <= kKbDown) || k.vk == kKbDelete);
}

void record_press(KeyCaptureState& s, std::uint16_t vk, std::uint32_t time) {
  auto& slots = s.recent_presses;
  std::size_t chosen = slots.size();
  for (std::size_t i = 0; i < slots.size() && chosen == slots.size(); ++i)
    if (slots[i].vk == vk) chosen = i;
  for (std::size_t i = 0; i < slots.size() && chosen == slots.size(); ++i)
    if (slots[i].vk == 0) chosen = i;
  if (chosen == slots.size()) {
    chosen = 0;
    for (std::size_t i = 1; i < slots.size(); ++i)
      if (time - slots[i].time >= time - slots[chosen].time) chosen = i;
  }
  slots[chosen] = {vk, time};
}

void forget_presses(KeyCaptureState& s, std::uint16_t vk) {
  for (RecentPress& slot : s.recent_presses)
    if (slot.vk == vk) slot = {};
}

// The new modifier word when this modifier key's event changes the combined modifiers.
std::optional<std::uint32_t> modifier_change(const KeySnapshot& k) {
  if (!is_modifier_key(k.vk)) return std::nullopt;
  std::array<bool, kSides> after = k.sides;
  switch (k.vk) {
    case kKbShift: case kKbLShift: after[kLShift] = k.down; break;
    case kKbRShift: after[kRShift] = k.down; break;
    case kKbControl: case kKbLControl: after[kLCtrl] = k.down; break;
    case kKbRControl: after[kRCtrl] = k.down; break;
    case kKbMenu: case kKbLMenu: after[kLAlt] = k.down; break;
    case kKbRMenu: after[kRAlt] = k.down; break;
    case kKbLWin: after[kLWin] = k.down; break;
    default: after[kRWin] = k.down; break;
  }
  const std::uint32_t word = KeySnapshot::modifier_word(after[kLCtrl] || after[kRCtrl], after[kLAlt] || after[kRAlt],
                                                        after[kLShift] || after[kRShift], after[kLWin] || after[kRWin]);
  if (word == k.modifiers()) return std::nullopt;
  return word;
}

msg::PopupKey popup_key(const KeyCaptureState& s, const KeySnapshot& k, bool repeat) {
  return {s.popup_layout, k.time, k.vk, k.scan, k.extended, k.down, false, k.injected, k.modifiers(), repeat};
}

msg::TypedKey typed_key(const KeySnapshot& k) {
  return {k.foreground, k.time, k.vk,    k.scan,  k.extended, k.down,
          false,        k.injected, k.ctrl, k.alt, k.shift,    k.win};
}

ev::Query hook_query(decltype(ev::Query::kind) kind) { return ev::Query{std::move(kind), 1}; }

// One key event's decisions under the state lock: taken or passed, and what the worker hears.
class KeyDecision {
 public:
  KeyDecision(KeyCaptureHooks& hooks, const KeySnapshot& k) : hooks_(hooks), s_(*hooks.state), k_(k) {}

  bool decide() {
    if (k_.vk == kKbInsert || k_.vk == kKbCapital) s_.lock_key_held = k_.down;
    if (!k_.down) return key_up();
    if (s_.capturing) check_capture_target();
    if (swallowed_bit(s_, k_.vk)) {
      if (auto taken = repeat_of_taken_key()) return *taken;
    }
    const bool taken = s_.capturing ? first_press_capturing() : first_press_in_mode();
    if (!taken) after_passing_key_down();
    return taken;
  }

  void finish() {
    if ((ended_capture_ || ended_pick_) && !s_.watch_on && s_.pick_state == kPickNone) post_capture_wake(hooks_.windows, s_);
    if (out_.signal) s_.send_to_worker(msg::Forward{*out_.signal});
    if (out_.reset_typing) s_.send_to_worker(msg::ResetTyping{});
    if (out_.offer_ended) s_.send_to_worker(msg::Forward{ev::Trigger{*out_.offer_ended}});
    if (out_.query) s_.send_to_worker(msg::Forward{*out_.query});
    if (out_.picture) s_.send_to_worker(msg::Forward{*out_.picture});
    if (out_.typed) s_.send_to_worker(*out_.typed);
    if (out_.mask_tap) s_.send_to_worker(msg::MaskTap{});
    if (out_.modifiers) s_.send_to_worker(*out_.modifiers);
    if (out_.popup_key) s_.send_to_worker(*out_.popup_key);
    if (out_.ended_at_key) {
      s_.send_to_worker(*out_.ended_at_key);
      if (out_.ended_at_key->lost) s_.send_to_worker(msg::KeysLost{});
    }
  }

 private:
  bool key_up() {
    if (swallowed_bit(s_, k_.vk)) {
      s_.swallowed.reset(k_.vk);
      forget_presses(s_, k_.vk);
      return true;
    }
    if (s_.capturing) note_modifier_change();
    return false;
  }

  void note_modifier_change() {
    if (auto word = modifier_change(k_)) out_.modifiers = msg::ModifiersChanged{*word};
  }

  void check_capture_target() {
    if (!k_.popup_visible || k_.foreground == s_.popup_window) return end_capture(false);
    if (k_.foreground != s_.target_window) end_capture(true);
  }

  void end_capture(bool lost) {
    s_.capturing = false;
    hold_keyboard_while_capturing(hooks_.input, s_);
    ended_capture_ = true;
    out_.ended_at_key = msg::EndedAtKey{k_.popup_visible, lost};
  }

  // A key-down of a key whose last press was taken: its auto-repeat is taken too, unless the
  // mark is stale (its key-up was missed), which makes this a first press.
  std::optional<bool> repeat_of_taken_key() {
    const RecentPress* press = nullptr;
    for (const RecentPress& slot : s_.recent_presses)
      if (slot.vk == k_.vk && !press) press = &slot;
    if (!press || k_.time - press->time > s_.repeat_wait_ms) {
      s_.swallowed.reset(k_.vk);
      forget_presses(s_, k_.vk);
      return std::nullopt;
    }
    record_press(s_, k_.vk, k_.time);
    if (s_.capturing) {
      out_.popup_key = popup_key(s_, k_, true);
    } else if (s_.query_state != kQueryNone && s_.query_window == k_.foreground) {
      if ((k_.vk == kKbUp || k_.vk == kKbDown) && k_.plain()) {
        out_.query = hook_query(ev::QueryMove{s_.query_id, k_.vk == kKbDown});
      } else if (s_.query_state == kQueryKeysKept && !k_.injected && types_into_query()) {
        out_.typed = typed_key(k_);
      }
    }
    return true;
  }

  bool types_into_query() const {
    const KeyClass kind = key_class(k_.vk, k_.modifiers());
    return kind == KeyClass::kBackspace || kind == KeyClass::kCharacter || kind == KeyClass::kAltGrCharacter;
  }

  bool first_press_capturing() {
    const bool shift_ctrl_win = k_.vk == kKbShift || k_.vk == kKbControl || k_.vk == kKbLWin || k_.vk == kKbRWin ||
                                (k_.vk >= kKbLShift && k_.vk <= kKbRControl);
    const bool alt_key = k_.vk == kKbMenu || k_.vk == kKbLMenu || k_.vk == kKbRMenu;
    if (shift_ctrl_win || alt_key) {
      note_modifier_change();
      if (alt_key && !k_.already_down) out_.mask_tap = true;
      return false;
    }
    if (k_.already_down || always_passes(k_) || matches_passing_chord(s_, k_)) return false;
    take_key();
    out_.popup_key = popup_key(s_, k_, false);
    if (k_.alt) out_.mask_tap = true;
    return true;
  }

  // Marks a taken key-down, so its repeats and its key-up are taken too.
  void take_key() {
    if (k_.vk < s_.swallowed.size()) s_.swallowed.set(k_.vk);
    record_press(s_, k_.vk, k_.time);
  }

  bool take_with_mask() {
    take_key();
    if (k_.alt || k_.win) out_.mask_tap = true;
    return true;
  }

  bool first_press_in_mode() {
    if (s_.pick_state != kPickNone) return pick_key();
    if (s_.query_state != kQueryNone) return query_key();
    if (s_.hold_state != kHoldNone) return hold_key();
    if (s_.field_state != kFieldNone) return field_key();
    return false;
  }

  bool pick_key() {
    if (static_cast<std::int32_t>(k_.time - s_.pick_deadline) >= 0) {
      end_pick(1);
      return false;
    }
    if (k_.already_down) return false;
    if (k_.vk == kKbEscape && k_.plain()) {
      take_key();
      end_pick(0);
      return true;
    }
    if (!matches_field_chord(s_.toggle_chord, k_)) return false;
    if (s_.pick_state == kPickRunning) {
      s_.pick_state = kPickTaken;
      out_.signal = ev::Signal{kSignalPickToggle, 0, 0};
    }
    return take_with_mask();
  }

  void end_pick(std::uint8_t flag) {
    s_.pick_state = kPickNone;
    ended_pick_ = true;
    out_.signal = ev::Signal{kSignalPickEnded, flag, 0};
  }

  bool query_key() {
    const std::uint64_t id = s_.query_id;
    if (k_.foreground != s_.query_window) return end_query();
    if (key_ignorable(s_, k_, false) || k_.already_down) return false;
    if (k_.plain() && !k_.injected) {
      switch (k_.vk) {
        case kKbTab: case kKbReturn: return close_query(ev::QueryAccept{id});
        case kKbEscape: return close_query(ev::QueryCancel{id});
        case kKbUp: out_.query = hook_query(ev::QueryMove{id, false}); return take_key(), true;
        case kKbDown: out_.query = hook_query(ev::QueryMove{id, true}); return take_key(), true;
        default: break;
      }
    }
    switch (key_class(k_.vk, k_.modifiers())) {
      case KeyClass::kIgnored: return false;
      case KeyClass::kBackspace: case KeyClass::kCharacter: case KeyClass::kAltGrCharacter:
        if (s_.query_state != kQueryKeysKept || k_.injected) return false;
        out_.typed = typed_key(k_);
        take_key();
        return true;
      default: return end_query();
    }
  }

  bool close_query(decltype(ev::Query::kind) kind) {
    s_.query_state = kQueryNone;
    out_.query = hook_query(std::move(kind));
    take_key();
    return true;
  }

  bool end_query() {
    s_.query_state = kQueryNone;
    out_.query = hook_query(ev::QueryEnded{s_.query_id});
    return false;
  }

  bool hold_key() {
    if (k_.foreground != s_.hold_window) return end_hold();
    if (key_ignorable(s_, k_, false) || k_.already_down) return false;
    if (s_.hold_confirmation == 0 && k_.time - s_.hold_time > kHoldConfirmWaitMs) return end_hold();
    if (s_.hold_state == kHoldAcceptTaken) return false;
    if (matches_field_chord(s_.accept_chord, k_)) {
      if (k_.injected) return end_hold();
      s_.hold_state = kHoldAcceptTaken;
      out_.reset_typing = true;
      out_.offer_ended = ev::TriggerOfferEnded{0, 0, s_.hold_confirmation};
      if (s_.hold_is_search_trigger) {
        s_.query_window = s_.hold_window;
        s_.query_id = s_.hold_id;
        s_.query_state = kQueryOpen;
        out_.query = hook_query(ev::QueryBegun{s_.hold_id, s_.hold_window});
      }
      return take_with_mask();
    }
    if (k_.vk == kKbEscape && k_.plain() && s_.hold_state == kHoldPreviewShown) {
      end_hold();
      take_key();
      return true;
    }
    const bool field_here = s_.field_state != kFieldNone && s_.field_window == s_.hold_window;
    if (matches_field_chord(s_.toggle_chord, k_) && !k_.injected && field_here) {
      end_hold();
      s_.field_state = kFieldToggled;
      out_.signal = ev::Signal{kSignalToggledAgain, 0, s_.field_token};
      return take_with_mask();
    }
    if (field_here) s_.field_trigger_seen = 0;
    return end_hold();
  }

  bool end_hold() {
    s_.hold_state = kHoldNone;
    out_.offer_ended = ev::TriggerOfferEnded{1, 0, s_.hold_confirmation};
    return false;
  }

  bool field_key() {
    if (k_.foreground != s_.field_window) {
      s_.field_state = kFieldNone;
      out_.signal = ev::Signal{kSignalFieldLeft, 0, s_.field_token};
      return false;
    }
    if (key_ignorable(s_, k_, s_.field_flag != 0) || k_.already_down) return false;
    const bool accept = matches_field_chord(s_.accept_chord, k_);
    if (matches_passing_chord(s_, k_) || (accept && k_.injected)) {
      const bool mark = s_.field_trigger_seen != 0;
      s_.field_trigger_seen = 0;
      if (s_.field_state != kFieldEnded || mark) field_signal(kFieldEnded, kSignalFieldEnded);
      return false;
    }
    const bool toggle = matches_field_chord(s_.toggle_chord, k_);
    const bool switched = s_.field_switch != 0 || s_.field_trigger_seen != 0;
    switch (s_.field_state) {
      case kFieldBegun:
      case kFieldToggled:
        if (!toggle) return end_field();
        field_signal(kFieldToggled, switched && s_.field_state == kFieldToggled ? kSignalToggledAgain : kSignalToggled);
        return take_with_mask();
      case kFieldArmed:
        if (switched && toggle) return field_signal(kFieldToggled, kSignalToggledAgain), take_with_mask();
        if (accept) {
          if (k_.time - s_.field_armed_time < kArmedAcceptWaitMs || !k_.notice_visible) return end_field();
          return field_signal(kFieldAccepted, kSignalAccepted), take_with_mask();
        }
        if ((k_.vk == kKbEscape && k_.plain()) || (!switched && toggle))
          return field_signal(kFieldEnded, kSignalDismissed), take_with_mask();
        return end_field();
      case kFieldEnded:
        if (toggle) return field_signal(kFieldToggled, kSignalToggled), take_with_mask();
        if (s_.field_trigger_seen != 0) {
          s_.field_trigger_seen = 0;
          out_.signal = ev::Signal{kSignalFieldEnded, 0, s_.field_token};
        }
        return false;
      default: return false;
    }
  }

  void field_signal(std::uint32_t state, std::uint8_t reason) {
    s_.field_state = state;
    out_.signal = ev::Signal{reason, 0, s_.field_token};
  }

  bool end_field() {
    s_.field_trigger_seen = 0;
    field_signal(kFieldEnded, kSignalFieldEnded);
    return false;
  }

  void after_passing_key_down() {
    if (s_.watch_on && !s_.capturing && !k_.injected && !is_modifier_key(k_.vk) && !out_.typed)
      out_.typed = typed_key(k_);
    const bool ctrl_only = k_.ctrl && !k_.alt && !k_.shift && !k_.win;
    if (s_.picture_window != 0 && s_.picture_window == k_.foreground && !s_.capturing && k_.vk == kKbV &&
        !k_.injected && !k_.already_down && ctrl_only)
      out_.picture = ev::PictureCtrlV{s_.picture_window};
  }

  KeyCaptureHooks& hooks_;
  KeyCaptureState& s_;
  const KeySnapshot& k_;
  KeyOutbox out_;
  bool ended_capture_ = false;
  bool ended_pick_ = false;
};

}  // namespace

std::int64_t capture_keyboard_proc(KeyCaptureHooks& hooks, int code, std::uint64_t message,
                                   const os::KbdLlHookStruct& event) {
  const bool key_message = message == os::kWmKeyDown || message == os::kWmKeyUp || message == os::kWmSysKeyDown ||
                           message == os::kWmSysKeyUp;
  if (code < 0 || !key_message) return hooks.input.call_next_hook_ex(0, code, message);
  KeyCaptureState& state = *hooks.state;
  std::unique_lock lock(state.lock, std::try_to_lock);
  if (!lock.owns_lock() || state.is_empty() || event.extra_info == kOwnInputMarker)
    return hooks.input.call_next_hook_ex(0, code, message);
  const KeySnapshot snapshot = take_snapshot(hooks, message, event);
  KeyDecision decision(hooks, snapshot);
  const bool taken = decision.decide();
  decision.finish();
  if (taken) return 1;
  return hooks.input.call_next_hook_ex(0, code, message);
}

}  // namespace qm::platform
