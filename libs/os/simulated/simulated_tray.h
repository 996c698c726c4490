#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "os/tray.h"

namespace qm::os {

class SimulatedWindows;

// The simulated notification area. Icons are kept by window and id, each with its tip, picture
// and place: a rectangle on the taskbar, or none in the overflow. While the taskbar is gone
// (Explorer ended) nothing can be added and the icons are lost; when it comes back, every window
// that ever added an icon (or tried to) gets "TaskbarCreated", as Explorer's broadcast reaches
// them. Tests click icons (the callback message is posted to the icon's window) and script the
// command a context menu answers.
class SimulatedTray final : public Tray {
 public:
  explicit SimulatedTray(SimulatedWindows& windows);

  bool add_icon(const NotifyIcon& icon) override;
  bool modify_icon(const NotifyIcon& icon) override;
  bool delete_icon(Hwnd window, std::uint32_t id) override;
  std::optional<Rect> icon_rect(Hwnd window, std::uint32_t id) const override;
  std::uint32_t track_popup_menu(Hwnd window, const std::vector<MenuCommand>& menu) override;
  std::uint32_t taskbar_created_message() const override;

  // The controls tests use.
  // The taskbar goes (icons lost) or comes (TaskbarCreated posted).
  void set_taskbar(bool present);
  bool taskbar() const;
  // Where new icons go, and moving one: a rectangle, or none (the overflow).
  void set_next_place(std::optional<Rect> place);
  bool move_icon(Hwnd window, std::uint32_t id, std::optional<Rect> place);
  // Posts the icon's callback message with this mouse message; false for an icon not there.
  bool click(Hwnd window, std::uint32_t id, std::uint32_t mouse_message);
  // The command the next menus answer, in order; an empty queue answers 0.
  void choose_in_menu(std::uint32_t command);
  // The last menu shown, and the icons there now.
  std::vector<MenuCommand> last_menu() const;
  std::optional<NotifyIcon> icon(Hwnd window, std::uint32_t id) const;
  std::size_t icon_count() const;

 private:
  struct Placed {
    NotifyIcon icon;
    std::optional<Rect> place;
  };
  SimulatedWindows& windows_;
  mutable std::mutex mutex_;
  bool taskbar_ = true;
  std::optional<Rect> next_place_ = Rect{1800, 1045, 1824, 1075};
  std::map<std::pair<Hwnd, std::uint32_t>, Placed> icons_;
  std::set<Hwnd> told_;
  std::deque<std::uint32_t> choices_;
  std::vector<MenuCommand> last_menu_;
};

}  // namespace qm::os
