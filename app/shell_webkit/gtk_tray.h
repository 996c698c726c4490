#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/shell.h"

namespace qm::app {

// The status icon's rectangle on screen, in the display's pixels.
struct GtkTrayBox {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
};

// A button of the status icon going down (a second press within the double-click time is the
// double press) or up, with the icon's rectangle while it is embedded in a tray.
struct GtkTrayButton {
  enum class Kind : std::uint8_t { Press, DoublePress, Release };
  Kind kind = Kind::Press;
  std::uint32_t button = 0;  // 1 left, 2 middle, 3 right
  std::optional<GtkTrayBox> box;
};

struct GtkTrayCallbacks {
  std::function<void(const GtkTrayButton&)> on_button;
  std::function<void(std::string_view id)> on_menu;
  // The icon went into a tray (true) or out of it (false: its host ended).
  std::function<void(bool embedded)> on_embedded;
  // The tray gives the icon another size (its side in pixels).
  std::function<void(std::uint32_t size)> on_size;
};

// One menu entry; an empty id is a separator. A tab in the text sets what follows it at the
// right, as a menu shows a shortcut.
struct GtkTrayEntry {
  std::string id;
  std::string text;
};

// Whether a system tray (an XEmbed tray host) runs on the display's screen now.
bool tray_host_present();

// The tray icon of an X11 desktop: a status icon in the system tray (XEmbed), with a tooltip, a
// picture from memory and a menu on the right button. Without a tray host it waits and embeds
// when one appears, and again when a host comes back. Event-loop thread only.
class GtkTray {
 public:
  static std::unique_ptr<GtkTray> create(std::string_view tooltip, const std::vector<GtkTrayEntry>& menu,
                                         const WindowIcon& image, GtkTrayCallbacks callbacks);
  ~GtkTray();
  GtkTray(const GtkTray&) = delete;
  GtkTray& operator=(const GtkTray&) = delete;

  bool embedded() const;
  // The side in pixels the tray gives the icon; 0 while it is not in a tray.
  std::uint32_t size() const;
  // The icon's rectangle; none while it is not in a tray.
  std::optional<GtkTrayBox> box() const;
  bool set_image(const WindowIcon& image);
  bool set_item_text(std::string_view id, std::string_view text);
  void insert_item(std::size_t index, const GtkTrayEntry& entry);
  bool remove_item(std::string_view id);
  // Shows the icon or takes it out of the tray.
  void set_visible(bool visible);
  // Pops the menu up at the pointer, as a right click does (for the shell's tests).
  void popup_menu();

  struct Impl;

 private:
  explicit GtkTray(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm::app
