#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os/geometry.h"
#include "os/windows.h"

namespace qm::os {

// The name of the message Explorer broadcasts when its taskbar (re)appears
// (RegisterWindowMessageW).
inline constexpr const char* kTaskbarCreatedName = "TaskbarCreated";

// One notification-area icon (NOTIFYICONDATAW): the window and id that name it, the message its
// mouse events come back as (wParam: the id; lParam: the mouse message, WM_LBUTTONUP and kin),
// its tip and its picture (an icon handle).
struct NotifyIcon {
  Hwnd window = 0;
  std::uint32_t id = 0;
  std::uint32_t callback_message = 0;
  std::string tip;
  std::uint64_t image = 0;
  friend bool operator==(const NotifyIcon&, const NotifyIcon&) = default;
};

// A context menu's entry: its command (0 for a separator) and text.
using MenuCommand = std::pair<std::uint32_t, std::string>;

// The taskbar's notification area: Shell_NotifyIconW, Shell_NotifyIconGetRect, TrackPopupMenu.
class Tray {
 public:
  virtual ~Tray() = default;

  // NIM_ADD: false while there is no taskbar, or when the icon is there already.
  virtual bool add_icon(const NotifyIcon& icon) = 0;
  // NIM_MODIFY: false for an icon that is not there.
  virtual bool modify_icon(const NotifyIcon& icon) = 0;
  // NIM_DELETE.
  virtual bool delete_icon(Hwnd window, std::uint32_t id) = 0;
  // The icon's rectangle on screen; none for an icon that is not there or sits in the overflow.
  virtual std::optional<Rect> icon_rect(Hwnd window, std::uint32_t id) const = 0;
  // TrackPopupMenu with TPM_RETURNCMD: the chosen command, 0 when the menu closed unchosen.
  virtual std::uint32_t track_popup_menu(Hwnd window, const std::vector<MenuCommand>& menu) = 0;
  // RegisterWindowMessageW(kTaskbarCreatedName).
  virtual std::uint32_t taskbar_created_message() const = 0;
};

}  // namespace qm::os
