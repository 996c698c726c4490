#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace qm::app {

using Moment = std::chrono::steady_clock::time_point;

// The deadlines of the field-assist thread; absent ones are not waited for.
struct FieldAssistTimers {
  std::optional<Moment> reload_at;
  std::optional<Moment> reload_refresh_at;
  std::optional<Moment> offer_expires_at;
  std::uint64_t offer_expires_generation = 0;
  std::optional<Moment> offer_poll_at;
  std::optional<Moment> pick_expires_at;
  std::optional<Moment> pick_result_expires_at;
  std::optional<Moment> sweep_at;
  std::optional<Moment> trigger_recheck_at;
};

// How long after "clips:changed" the list is read, how often it is read again while it holds
// something, and how long after the last keystroke the trigger is looked for.
inline constexpr std::chrono::milliseconds kReloadDelay{400};
inline constexpr std::chrono::seconds kReloadRefresh{60};
inline constexpr std::chrono::milliseconds kTriggerRecheckDelay{150};
inline constexpr std::chrono::seconds kOfferPollEvery{5};

// The earliest present deadline; none when every timer is absent.
std::optional<Moment> earliest_timer(const FieldAssistTimers& timers);

// The timers due at `now`, each made absent (the sweep's is only waited for, never taken).
struct FiredTimers {
  bool reload = false;  // either reload timer: one reload
  bool offer_expires = false;
  std::uint64_t offer_expires_generation = 0;
  bool offer_poll = false;
  bool pick_expires = false;
  bool trigger_recheck = false;
  bool pick_result_expires = false;
  bool any() const {
    return reload || offer_expires || offer_poll || pick_expires || trigger_recheck || pick_result_expires;
  }
};
FiredTimers take_due_timers(FieldAssistTimers& timers, Moment now);

}  // namespace qm::app
