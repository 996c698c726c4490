#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/bridge/bridge_state.h"
#include "browser_protocol/records.h"
#include "core/assignments/focused_field.h"
#include "core/placement/screen_geometry.h"
#include "platform/browser_window/browser_window_context.h"

namespace qm::app {

// The child of a browser window that holds the caret or the page's render widget.
struct CaretChild {
  std::uint64_t window = 0;
  std::optional<core::ScreenRect> rect;  // on the screen, when it can be read
  bool operator==(const CaretChild&) const = default;
};

// What the field watch is given for a focused page field: the field, the tab's website and the
// child found for it, from which it makes its field context.
struct PageFieldReport {
  browser_protocol::PageField field;
  std::optional<std::string> domain;
  CaretChild child;
  bool operator==(const PageFieldReport&) const = default;
};

// What the field watch follows, read under its lock.
struct FieldWatchView {
  std::optional<std::uint64_t> target;
  std::uint64_t generation = 0;
  bool page_field = false;
};

// The watch's note about its page field: changed (kind 3) or moved (kind 4, with its new place
// in pixels or none).
struct FieldWatchNote {
  static constexpr std::uint8_t kPageFieldChanged = 3;
  static constexpr std::uint8_t kPageFieldMoved = 4;
  std::uint8_t kind = kPageFieldChanged;
  std::optional<core::ScreenRect> rect;
  std::uint64_t generation = 0;
  bool operator==(const FieldWatchNote&) const = default;
};

// Where the extension's field reports go: the desktop's foreground, the field watch of field
// reading and field assist's channel. An unset port drops what would go through it.
struct FieldReportPorts {
  std::function<std::optional<std::uint64_t>()> foreground_window;
  std::function<std::optional<std::uint32_t>(std::uint64_t window)> process_of_window;
  std::function<std::optional<CaretChild>(std::uint64_t window)> find_caret_child;
  // The field watch's own foreground source, and its decision which window and field to follow
  // (`out_of_view`: the field went out of view rather than the window changing).
  std::function<std::optional<std::uint64_t>()> watch_foreground;
  std::function<void(std::optional<std::uint64_t> window, bool out_of_view)> field_watch_target;
  std::function<void(std::uint64_t window, std::optional<PageFieldReport> field)> watch_page_field_window;
  std::function<FieldWatchView()> watch_view;
  std::function<void(const FieldWatchNote&)> watch_listener;
  // False when the channel is closed; the pick is then dropped.
  std::function<bool(const browser_protocol::ContextPick& pick, std::uint32_t browser_pid)> field_assist;
};

// The page rectangle in screen pixels: the origin's corner plus each value times the page's
// scale, rounded, clipped to the origin; none without an origin, for a rectangle the protocol
// refuses (not finite, out of range) or one that comes out empty.
std::optional<core::ScreenRect> scale_rect_for_dpi(const browser_protocol::PageRect& rect,
                                                   const std::optional<core::ScreenRect>& origin);

// The page field as field reading describes a focused field, placed on the browser window's
// render widget: no label, class, title or ancestors; the "Chrome" framework; the page's own
// facts; a runtime id marked as a page field's (0x80000000, the browser process, the field's
// number); the tab's website as its page key.
FocusedField field_context_at_point(const PageFieldReport& report, const platform::BrowserWindowContext& window);

// One field report or pick of the extension handed on; true when the event was one of those.
// Reports about a browser window that is not in front are dropped.
bool hand_field_report(const FieldReportPorts& ports, const BridgeEvent& event);

}  // namespace qm::app
