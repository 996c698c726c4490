#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/clipboard/app_facts.h"
#include "core/placement/screen_geometry.h"

namespace qm::os {
class Windows;
}  // namespace qm::os

namespace qm::platform {

// A browser window and the screen rectangle of the page it shows.
struct BrowserWindowContext {
  AppFacts app;
  std::string class_name;  // empty when it cannot be read
  std::optional<core::ScreenRect> window_rect;
  std::optional<core::ScreenRect> content_rect;  // the render widget's
  std::uint32_t process_id = 0;                  // 0 when the window is gone
};

// The render widget a browser window shows its page in: the focused one when it belongs to the
// window, else the largest visible one (the later on equal areas); its rectangle on the screen
// when it has one. None when the window has no render widget.
struct PageContent {
  std::uint64_t window = 0;
  std::optional<core::ScreenRect> rect;
};
std::optional<PageContent> page_content_of(const os::Windows& windows, std::uint64_t window);

// None when the provider knows no program for the window.
std::optional<BrowserWindowContext> browser_window_context(const os::Windows& windows, std::uint64_t window,
                                                           const AppFactsReader& provider);

// A field's rectangle as the page reports it: CSS pixels relative to the viewport, and the
// page's pixel ratio (device pixels per CSS pixel).
struct PageRect {
  double x = 0, y = 0, width = 0, height = 0;
  double scale = 1;
};

// The page rectangle on the screen, clipped to the content; none without content, for an empty
// rectangle or one wholly outside the visible page.
std::optional<core::ScreenRect> page_rect_on_screen(const PageRect& page, const std::optional<core::ScreenRect>& content);

// What the field record of a reported web field takes from the geometry: its screen rectangle
// (present only when both scaled sizes are at least 1 and it shows in the content) and its
// centre in thousandths of the window (horizontal in the low 16 bits, vertical in the high 16).
struct BrowserFieldGeometry {
  std::optional<core::ScreenRect> screen_rect;
  std::optional<std::uint32_t> centre;
  friend bool operator==(const BrowserFieldGeometry&, const BrowserFieldGeometry&) = default;
};
BrowserFieldGeometry browser_field_geometry(const PageRect& page, const BrowserWindowContext& context);

}  // namespace qm::platform
