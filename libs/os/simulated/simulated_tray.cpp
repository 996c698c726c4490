#include "os/simulated/simulated_tray.h"

#include "os/simulated/simulated_windows.h"

namespace qm::os {

namespace {

// The id RegisterWindowMessageW hands out for "TaskbarCreated" on this desktop (registered
// messages are 0xC000 to 0xFFFF).
constexpr std::uint32_t kTaskbarCreatedMessage = 0xC0A1;

}  // namespace

SimulatedTray::SimulatedTray(SimulatedWindows& windows) : windows_(windows) {}

bool SimulatedTray::add_icon(const NotifyIcon& icon) {
  std::lock_guard lock(mutex_);
  told_.insert(icon.window);
  if (!taskbar_) return false;
  return icons_.emplace(std::pair(icon.window, icon.id), Placed{icon, next_place_}).second;
}

bool SimulatedTray::modify_icon(const NotifyIcon& icon) {
  std::lock_guard lock(mutex_);
  auto found = icons_.find({icon.window, icon.id});
  if (found == icons_.end()) return false;
  found->second.icon = icon;
  return true;
}

bool SimulatedTray::delete_icon(Hwnd window, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  return icons_.erase({window, id}) > 0;
}

std::optional<Rect> SimulatedTray::icon_rect(Hwnd window, std::uint32_t id) const {
  std::lock_guard lock(mutex_);
  auto found = icons_.find({window, id});
  if (found == icons_.end()) return std::nullopt;
  return found->second.place;
}

std::uint32_t SimulatedTray::track_popup_menu(Hwnd, const std::vector<MenuCommand>& menu) {
  std::lock_guard lock(mutex_);
  last_menu_ = menu;
  if (choices_.empty()) return 0;
  const std::uint32_t choice = choices_.front();
  choices_.pop_front();
  return choice;
}

std::uint32_t SimulatedTray::taskbar_created_message() const { return kTaskbarCreatedMessage; }

void SimulatedTray::set_taskbar(bool present) {
  std::set<Hwnd> tell;
  {
    std::lock_guard lock(mutex_);
    if (taskbar_ == present) return;
    taskbar_ = present;
    if (!present) {
      icons_.clear();
      return;
    }
    tell = told_;
  }
  for (Hwnd window : tell) (void)windows_.post_message(window, kTaskbarCreatedMessage, 0, 0);
}

bool SimulatedTray::taskbar() const {
  std::lock_guard lock(mutex_);
  return taskbar_;
}

void SimulatedTray::set_next_place(std::optional<Rect> place) {
  std::lock_guard lock(mutex_);
  next_place_ = place;
}

bool SimulatedTray::move_icon(Hwnd window, std::uint32_t id, std::optional<Rect> place) {
  std::lock_guard lock(mutex_);
  auto found = icons_.find({window, id});
  if (found == icons_.end()) return false;
  found->second.place = place;
  return true;
}

bool SimulatedTray::click(Hwnd window, std::uint32_t id, std::uint32_t mouse_message) {
  std::uint32_t callback = 0;
  {
    std::lock_guard lock(mutex_);
    auto found = icons_.find({window, id});
    if (found == icons_.end()) return false;
    callback = found->second.icon.callback_message;
  }
  return windows_.post_message(window, callback, id, mouse_message).has_value();
}

void SimulatedTray::choose_in_menu(std::uint32_t command) {
  std::lock_guard lock(mutex_);
  choices_.push_back(command);
}

std::vector<MenuCommand> SimulatedTray::last_menu() const {
  std::lock_guard lock(mutex_);
  return last_menu_;
}

std::optional<NotifyIcon> SimulatedTray::icon(Hwnd window, std::uint32_t id) const {
  std::lock_guard lock(mutex_);
  auto found = icons_.find({window, id});
  if (found == icons_.end()) return std::nullopt;
  return found->second.icon;
}

std::size_t SimulatedTray::icon_count() const {
  std::lock_guard lock(mutex_);
  return icons_.size();
}

}  // namespace qm::os
