#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "os/windows.h"

namespace qm::os {

enum class DpiAwareness {
  kPerMonitor,  // the window follows its monitor's DPI
  kUnaware,     // the system scales it; it always sees 96
};

// A rounded rectangle region (the corners of CreateRoundRectRgn and its ellipse), less the
// rectangles CombineRgn took out of it.
struct WindowRegion {
  Rect rect;
  std::int32_t ellipse_width = 0, ellipse_height = 0;
  std::vector<Rect> holes;
  friend bool operator==(const WindowRegion&, const WindowRegion&) = default;
};

// One window as the system keeps it. Rectangles are in screen coordinates, for child windows too.
struct WindowRecord {
  Hwnd handle = 0;
  std::string class_name;
  std::string title;
  std::uint32_t style = 0;
  std::uint32_t ex_style = 0;
  Rect rect;
  Hwnd parent = 0;  // child windows only
  Hwnd owner = 0;   // owned top-level windows only
  bool message_only = false;
  std::uint32_t thread_id = 0;
  std::uint32_t process_id = 0;
  bool foreign = false;  // a window of another program that a test acts as
  WindowProc proc;
  std::int64_t user_data = 0;
  bool cloaked = false;
  std::map<std::uint32_t, std::uint32_t> dwm_attributes;
  std::optional<std::uint8_t> alpha;
  DpiAwareness awareness = DpiAwareness::kPerMonitor;
  bool destroying = false;
  std::optional<WindowRegion> region;
  std::size_t set_window_pos_calls = 0;
  std::size_t set_window_long_calls = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> dwm_calls;
  std::uint32_t display_affinity = 0;
  std::size_t display_affinity_calls = 0;
  std::vector<Msg> received;  // foreign windows: what was posted or sent to them
  std::optional<Rect> update;  // the update region's bounds, client coordinates; none: valid
  std::optional<Rect> restored;  // while maximised: the rectangle a restore brings back
};

// The windows of the desktop: their records, the parent and owner relations and the z-order of
// the top-level windows (the topmost band in front). It only keeps the books; the facility
// locks it and runs the procedures.
class WindowTable {
 public:
  Hwnd add(WindowRecord record);
  void remove(Hwnd window);
  WindowRecord* find(Hwnd window);
  const WindowRecord* find(Hwnd window) const;

  // Top-level, not message-only, front to back.
  std::vector<Hwnd> z_order() const { return z_order_; }
  std::vector<Hwnd> message_only_windows() const;
  std::vector<Hwnd> children(Hwnd parent) const;
  std::vector<Hwnd> descendants(Hwnd parent) const;
  // The window, the windows it owns (on the same thread) and all their descendants, in the
  // order the system destroys them: owned windows first, then the window, then its children.
  std::vector<Hwnd> destruction_order(Hwnd window) const;
  std::vector<Hwnd> of_thread(std::uint32_t thread_id) const;
  bool owns_windows(std::uint32_t thread_id) const;
  Hwnd root(Hwnd window) const;
  Hwnd root_owner(Hwnd window) const;
  bool is_self_or_descendant(Hwnd window, Hwnd ancestor) const;

  // Front of its band; back of the normal band.
  void raise(Hwnd window);
  void lower(Hwnd window);
  void set_topmost(Hwnd window, bool topmost);
  // Just behind `after` (in the band of `after`).
  void place_after(Hwnd window, Hwnd after);

 private:
  void unlink(Hwnd window);

  std::map<Hwnd, WindowRecord> windows_;
  std::vector<Hwnd> z_order_;
  Hwnd next_ = 0x10010;
};

}  // namespace qm::os
