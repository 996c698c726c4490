#include "app/settings/settings_record.h"

namespace qm::app {

namespace {

constexpr std::string_view kSlotNames[] = {"popup",   "pasteNext",   "copyToQueue",   "cutToQueue",
                                           "openMain", "fieldSearch", "clipboardQuick"};
constexpr std::string_view kRouteNames[] = {"off", "hotkey", "hook", "unavailable"};

}  // namespace

std::string_view hotkey_slot_name(HotkeySlotId slot) { return kSlotNames[static_cast<std::size_t>(slot)]; }
std::string_view win_v_route_name(WinVRoute route) { return kRouteNames[static_cast<std::size_t>(route)]; }

void SettingsApplyRecord::set_win_v(WinVState state) {
  std::lock_guard lock(win_v_mutex_);
  win_v_ = state;
}
void SettingsApplyRecord::set_registered_binding(RegisteredBinding binding) {
  std::lock_guard lock(binding_mutex_);
  registered_binding_ = std::move(binding);
}
bool SettingsApplyRecord::first_word_of_missing_step(std::size_t step) {
  std::lock_guard lock(missing_steps_mutex_);
  const std::uint64_t bit = std::uint64_t{1} << (step % 64);
  const bool first = (missing_steps_said_ & bit) == 0;
  missing_steps_said_ |= bit;
  return first;
}

bool SettingsApplyRecord::binding_differs(HotkeySlotId slot, const Hotkey& wanted) const {
  RegisteredBinding binding;
  {
    std::lock_guard lock(binding_mutex_);
    binding = registered_binding_;
  }
  if (!binding) return false;
  const auto held = binding(slot);
  return !held || held->modifiers != wanted.modifiers || held->key != wanted.key;
}

}  // namespace qm::app
