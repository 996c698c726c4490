#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/tray/tray_area.h"
#include "platform/key_capture/byte_lock.h"
#include "platform/key_capture/capture_channel.h"

namespace qm::platform {

// `hold_state`
inline constexpr std::uint32_t kHoldHeld = 0;
inline constexpr std::uint32_t kHoldPreviewShown = 1;
inline constexpr std::uint32_t kHoldAcceptTaken = 2;
inline constexpr std::uint32_t kHoldNone = 3;
// `query_state`
inline constexpr std::uint8_t kQueryOpen = 0;
inline constexpr std::uint8_t kQueryKeysKept = 1;
inline constexpr std::uint8_t kQueryNone = 2;
// `field_state`
inline constexpr std::uint32_t kFieldBegun = 0;
inline constexpr std::uint32_t kFieldToggled = 1;
inline constexpr std::uint32_t kFieldArmed = 2;
inline constexpr std::uint32_t kFieldEnded = 3;
inline constexpr std::uint32_t kFieldAccepted = 4;
inline constexpr std::uint32_t kFieldNone = 5;
// `pick_state`
inline constexpr std::uint8_t kPickRunning = 0;
inline constexpr std::uint8_t kPickTaken = 1;
inline constexpr std::uint8_t kPickNone = 2;

// Signal reasons.
inline constexpr std::uint8_t kSignalAccepted = 0;
inline constexpr std::uint8_t kSignalToggled = 1;
inline constexpr std::uint8_t kSignalToggledAgain = 2;
inline constexpr std::uint8_t kSignalDismissed = 3;
inline constexpr std::uint8_t kSignalFieldEnded = 4;
inline constexpr std::uint8_t kSignalFieldLeft = 5;
inline constexpr std::uint8_t kSignalPickToggle = 6;
inline constexpr std::uint8_t kSignalPickEnded = 7;
inline constexpr std::uint8_t kSignalPickForeground = 8;

inline constexpr std::size_t kPassingChordSlots = 64;
inline constexpr std::size_t kRecentPressSlots = 8;

struct PassingChord {
  std::uint8_t ctrl = 0;
  std::uint8_t alt = 0;
  std::uint8_t shift = 0;
  std::uint8_t win = 0;
  std::uint16_t vk = 0;
  friend bool operator==(const PassingChord&, const PassingChord&) = default;
};

struct RecentPress {
  std::uint16_t vk = 0;  // 0: a free slot
  std::uint32_t time = 0;
};

// The accept and the toggle key (note the order, unlike PassingChord); vk 0 is unset.
struct FieldChord {
  std::uint16_t vk = 0;
  std::uint8_t ctrl = 0;
  std::uint8_t shift = 0;
  std::uint8_t alt = 0;
  std::uint8_t win = 0;
  friend bool operator==(const FieldChord&, const FieldChord&) = default;
};

// The one record behind key capture's decisions: the hooks, the worker and the operations all
// read and change it under `lock`. The hooks only ever try the lock and let the event pass when
// it is busy; everyone else holds it for short bodies only, never across the handler or a wait.
struct KeyCaptureState {
  ByteLock lock;

  // Worker: none before start and after stop (then nothing is sent).
  std::optional<CaptureSender> worker_sender;

  std::array<PassingChord, kPassingChordSlots> passing_chords{};

  // Key bookkeeping.
  std::array<RecentPress, kRecentPressSlots> recent_presses{};
  std::bitset<256> swallowed;  // the key's last key-down was taken: its repeats and key-up are too
  std::uint32_t repeat_wait_ms = 1150;
  bool lock_key_held = false;

  // Popup capture.
  bool capturing = false;
  bool keyboard_held = false;  // what the system was last told (hold_keyboard_while_capturing)
  std::uint64_t target_window = 0;
  std::uint64_t popup_window = 0;
  std::uint64_t popup_layout = 0;
  bool clicked_tray_area = false;

  // Own windows.
  std::uint64_t notice_window = 0;
  std::uint64_t queue_window = 0;
  TrayArea tray_area;
  std::uint64_t capture_window = 0;

  // Typing watch.
  bool watch_on = false;
  FieldChord accept_chord{.vk = 0x09};
  FieldChord toggle_chord{.vk = 0x20, .ctrl = 1};
  std::uint64_t offer_counter = 0;

  // Trigger hold.
  std::uint32_t hold_state = kHoldNone;
  std::uint64_t hold_window = 0;
  std::uint64_t hold_id = 0;
  std::uint64_t hold_confirmation = 0;
  std::uint32_t hold_time = 0;
  bool hold_is_search_trigger = false;
  std::uint32_t hold_preview_tag = 0;

  // Field query.
  std::uint8_t query_state = kQueryNone;
  std::uint64_t query_window = 0;
  std::uint64_t query_id = 0;

  // Field capture.
  std::uint32_t field_state = kFieldNone;
  std::uint64_t field_window = 0;
  std::uint64_t field_token = 0;
  std::uint8_t field_flag = 0;
  std::uint8_t field_switch = 0;
  std::uint8_t field_trigger_seen = 0;
  std::uint32_t field_armed_time = 0;

  // Picture paste: Ctrl+V in this window is reported (0: off).
  std::uint64_t picture_window = 0;

  // Field pick.
  std::uint8_t pick_state = kPickNone;
  std::uint32_t pick_deadline = 0;
  bool pick_primary_left = true;

  // The state in which the keyboard hook passes every key at once. Caller holds `lock`.
  bool is_empty() const {
    return !capturing && swallowed.none() && field_state == kFieldNone && pick_state == kPickNone && !watch_on &&
           hold_state == kHoldNone && query_state == kQueryNone && picture_window == 0;
  }

  // A new id for a trigger offer or a field query, never 0. Caller holds `lock`.
  std::uint64_t take_offer_id() {
    if (++offer_counter == 0) ++offer_counter;
    return offer_counter;
  }

  // Offers and field queries begin only while the typing watch is on and neither the popup, a
  // pick nor an open query has the keys. Caller holds `lock`.
  bool offers_allowed() const {
    return watch_on && !capturing && pick_state == kPickNone && query_state == kQueryNone;
  }

  // Holds a trigger offer typed into `window` at `time`: its id, or nothing when offers are not
  // allowed now. Caller holds `lock`.
  std::optional<std::uint64_t> hold_offer(std::uint64_t window, std::uint32_t time, bool is_search_trigger) {
    if (window == 0 || !offers_allowed()) return std::nullopt;
    if (field_state != kFieldNone && field_window == window) field_trigger_seen = 1;
    hold_state = kHoldHeld;
    hold_window = window;
    hold_id = take_offer_id();
    hold_confirmation = 0;
    hold_time = time;
    hold_is_search_trigger = is_search_trigger;
    return hold_id;
  }

  // Nothing is sent without a worker. Caller holds `lock`.
  void send_to_worker(CaptureMessage message) const {
    if (worker_sender) (void)worker_sender->send(std::move(message));
  }
};

}  // namespace qm::platform
