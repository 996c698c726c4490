// The system menu of the stand-in's windows: its six entries, greyed as the program asks, shown as
// a record the tests read and answered by the user's scripted choice.
#include <array>

#include "os/simulated/simulated_windows.h"
#include "os/simulated/simulated_windows_core.h"
#include "os/window_constants.h"

namespace qm::os {

namespace {

constexpr std::array<std::uint32_t, 6> kSystemMenu = {kScRestore, kScMove, kScSize, kScMinimize, kScMaximize, kScClose};
// A menu's handle carries its window's: one system menu per window.
constexpr std::uint64_t kMenuMark = std::uint64_t{0x5359} << 48;

bool is_entry(std::uint32_t command) {
  for (const std::uint32_t entry : kSystemMenu)
    if (entry == command) return true;
  return false;
}

}  // namespace

std::uint64_t SimulatedWindows::get_system_menu(Hwnd window) {
  if (!is_window(window) || window >= kMenuMark) return 0;
  return kMenuMark | window;
}

int SimulatedWindows::enable_menu_item(std::uint64_t menu, std::uint32_t command, std::uint32_t flags) {
  if ((menu & kMenuMark) != kMenuMark || !is_entry(command)) return -1;
  const Hwnd window = menu & ~kMenuMark;
  std::lock_guard lock(menus_->mutex);
  auto& greyed = menus_->greyed[window];
  const bool was = greyed.contains(command);
  if (flags & (kMfGrayed | kMfDisabled)) greyed.insert(command);
  else greyed.erase(command);
  return was ? static_cast<int>(kMfGrayed) : static_cast<int>(kMfEnabled);
}

std::uint32_t SimulatedWindows::track_popup_menu(std::uint64_t menu, std::uint32_t flags, std::int32_t x, std::int32_t y,
                                                 Hwnd owner) {
  if ((menu & kMenuMark) != kMenuMark || !is_window(owner)) return 0;
  const Hwnd window = menu & ~kMenuMark;
  std::lock_guard lock(menus_->mutex);
  ShownMenu shown{owner, {x, y}, flags, {}};
  const auto& greyed = menus_->greyed[window];
  for (const std::uint32_t entry : kSystemMenu) shown.entries.emplace_back(entry, !greyed.contains(entry));
  menus_->shown.push_back(shown);
  if (menus_->choices.empty()) return 0;
  const std::uint32_t chosen = menus_->choices.front();
  menus_->choices.pop_front();
  for (const auto& [entry, enabled] : shown.entries)
    if (entry == chosen) return enabled && (flags & kTpmReturnCmd) ? chosen : 0;
  return 0;
}

std::vector<SimulatedWindows::ShownMenu> SimulatedWindows::menus_shown() const {
  std::lock_guard lock(menus_->mutex);
  return menus_->shown;
}

void SimulatedWindows::choose_in_next_menus(std::vector<std::uint32_t> commands) {
  std::lock_guard lock(menus_->mutex);
  menus_->choices.assign(commands.begin(), commands.end());
}

std::vector<std::pair<Hwnd, std::uint32_t>> SimulatedWindows::move_size_loops() const {
  std::lock_guard lock(menus_->mutex);
  return menus_->loops;
}

void SimulatedWindows::refuse_cloaks(bool refuse) {
  std::lock_guard lock(menus_->mutex);
  menus_->refuse_cloaks = refuse;
}

}  // namespace qm::os
