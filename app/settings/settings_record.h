#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/keys/field_key.h"
#include "core/keys/hotkey.h"

namespace qm::platform {
class ExplorerWatch;
}

namespace qm::app {

// The program's hotkey slots as the settings pages name them; the same ids name a recording.
enum class HotkeySlotId : std::uint8_t {
  Popup = 0,
  PasteNext = 1,
  CopyToQueue = 2,
  CutToQueue = 3,
  OpenMain = 4,
  FieldSearch = 5,
  ClipboardQuick = 6,
};
std::string_view hotkey_slot_name(HotkeySlotId slot);

// How Win+V is taken over.
enum class WinVRoute : std::uint8_t { Off = 0, Hotkey = 1, Hook = 2, Unavailable = 3 };
std::string_view win_v_route_name(WinVRoute route);

// How Win+V reaches the popup and what Explorer still has to see; the view shows the first two.
struct WinVState {
  WinVRoute route = WinVRoute::Off;
  bool explorer_restart_pending = false;
  bool explorer_restarted = false;       // the program restarted Explorer since it last told it
  bool hand_back_needs_restart = false;  // handed back, but Explorer picks it up only after a restart
  bool taken_unseen = false;             // taken in this run and Explorer has not restarted since
  bool operator==(const WinVState&) const = default;
};

// What the settings pages show beside the stored record that the settings application keeps:
// whether it has run since start-up, which recordings are open, how Win+V is taken over, and
// what each hotkey slot has registered. Registered with the shell once at set-up; everything
// starts neutral (not applied, nothing recorded, Win+V not taken over), which is what the pages
// see until the application of the settings fills it.
class SettingsApplyRecord : public std::enable_shared_from_this<SettingsApplyRecord> {
 public:
  static constexpr std::string_view kStateName = "the settings application state";

  // The chord a slot holds with the system; none when it holds none. Unset: every slot holds
  // exactly its wanted chord.
  using RegisteredBinding = std::function<std::optional<Hotkey>(HotkeySlotId)>;

  bool applied() const { return applied_.load(); }
  void set_applied() { applied_.store(true); }

  bool hotkey_recording() const { return hotkey_recording_.get().has_value(); }
  void set_hotkey_recording(bool on) { set_recorded_hotkey(on ? std::optional(HotkeySlotId::Popup) : std::nullopt); }
  bool field_key_recording() const { return field_key_recording_.get().has_value(); }
  void set_field_key_recording(bool on) {
    set_recorded_field_key(on ? std::optional(FieldKeyRole::Accept) : std::nullopt);
  }
  // The slot and the field key being recorded, each under its own short lock.
  std::optional<HotkeySlotId> recorded_hotkey() const {
    const auto held = hotkey_recording_.get();
    return held ? std::optional(static_cast<HotkeySlotId>(*held)) : std::nullopt;
  }
  void set_recorded_hotkey(std::optional<HotkeySlotId> slot) {
    hotkey_recording_.set(slot ? std::optional(static_cast<std::uint8_t>(*slot)) : std::nullopt);
  }
  std::optional<FieldKeyRole> recorded_field_key() const {
    const auto held = field_key_recording_.get();
    return held ? std::optional(static_cast<FieldKeyRole>(*held)) : std::nullopt;
  }
  void set_recorded_field_key(std::optional<FieldKeyRole> role) {
    field_key_recording_.set(role ? std::optional(static_cast<std::uint8_t>(*role)) : std::nullopt);
  }
  // Counts the recordings begun, so that a time-out ends only the recording it was armed for.
  std::atomic<std::uint64_t> recordings_begun{0};
  // How long a recording may stay open without a commit or cancel before it ends as a cancel.
  std::atomic<std::chrono::milliseconds> recording_time_out{std::chrono::minutes(2)};
  // The time-outs that ran out so far, whatever they found.
  std::atomic<std::uint64_t> recording_time_outs_passed{0};

  void set_win_v(WinVState state);
  void set_registered_binding(RegisteredBinding binding);

  // Calls `read` with the Win+V state held, so a build sees both bytes of one moment.
  template <typename Read>
  auto with_win_v(Read read) const {
    std::lock_guard lock(win_v_mutex_);
    return read(win_v_);
  }
  // Calls `change` with the Win+V state held: a takeover or hand-back holds it from its first
  // registry call to its last field, so the state always tells of one finished attempt.
  template <typename Change>
  auto change_win_v(Change change) {
    std::lock_guard lock(win_v_mutex_);
    return change(win_v_);
  }
  // Whether the slot holds a chord other than `wanted` (a missing binding included).
  bool binding_differs(HotkeySlotId slot, const Hotkey& wanted) const;

  // One save at a time, from reading the record in force to applying what was stored, so the
  // running program always follows the record stored last.
  std::mutex save_mutex;

  // The foreground watch that lets pictures be pasted as files into folder windows, while it
  // runs; `explorer_watch_ended` once the exit's stop step took it, after which none starts. The
  // stop step is added with the first watch.
  std::mutex explorer_watch_mutex;
  std::shared_ptr<platform::ExplorerWatch> explorer_watch;
  bool explorer_watch_ended = false;
  bool explorer_watch_stop_added = false;

  // A step whose owner is not built yet is said once in the log; true the first time.
  bool first_word_of_missing_step(std::size_t step);

 private:
  // A recording state, read and written under its own short lock: what is recorded, or none.
  class LockedFlag {
   public:
    std::optional<std::uint8_t> get() const {
      std::lock_guard lock(mutex_);
      return held_;
    }
    void set(std::optional<std::uint8_t> held) {
      std::lock_guard lock(mutex_);
      held_ = held;
    }

   private:
    mutable std::mutex mutex_;
    std::optional<std::uint8_t> held_;
  };

  std::atomic<bool> applied_{false};
  LockedFlag hotkey_recording_;
  LockedFlag field_key_recording_;
  mutable std::mutex win_v_mutex_;
  WinVState win_v_;
  mutable std::mutex binding_mutex_;
  RegisteredBinding registered_binding_;
  std::mutex missing_steps_mutex_;
  std::uint64_t missing_steps_said_ = 0;
};

}  // namespace qm::app
