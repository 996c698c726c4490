#include "platform/browser_window/browser_window_context.h"

#include <algorithm>
#include <cmath>

#include "os/window_constants.h"
#include "os/windows.h"
#include "platform/browser_window/render_widgets.h"

namespace qm::platform {

namespace {

constexpr std::int64_t kThousandths = 1000;

std::optional<core::ScreenRect> positive_rect(const os::Windows& windows, std::uint64_t window) {
  auto r = windows.get_window_rect(window);
  if (!r || r->width() <= 0 || r->height() <= 0) return std::nullopt;
  return core::ScreenRect{r->left, r->top, r->width(), r->height()};
}

std::int64_t area_of(const std::optional<core::ScreenRect>& r) {
  return r ? std::int64_t{r->width} * r->height : 0;
}

std::optional<std::uint64_t> content_window(const os::Windows& windows, std::uint64_t window) {
  const std::uint32_t thread = windows.get_window_thread_process_id(window).thread_id;
  if (auto info = windows.get_gui_thread_info(thread); info && info->focus != 0 &&
                                                       window_class_name(windows, info->focus) == kRenderWidgetClass &&
                                                       windows.get_ancestor(info->focus, os::kGaRoot) == window)
    return info->focus;
  std::optional<std::uint64_t> best;
  std::int64_t best_area = -1;
  for (std::uint64_t widget : collect_render_widgets(windows, window)) {
    const std::int64_t area = area_of(positive_rect(windows, widget));
    if (area >= best_area) best_area = area, best = widget;
  }
  return best;
}

// A scaled page length or offset: round(value x ratio), half away from zero; not a number is 0.
std::int64_t scaled(double value, double ratio) { return core::round_length(value * ratio); }

struct Scaled {
  std::int64_t left, top, width, height;
};

Scaled scale_onto(const PageRect& page, const core::ScreenRect& content) {
  return {content.x + scaled(page.x, page.scale), content.y + scaled(page.y, page.scale),
          scaled(page.width, page.scale), scaled(page.height, page.scale)};
}

std::optional<core::ScreenRect> clip_to(const Scaled& s, const core::ScreenRect& content) {
  const std::int64_t left = std::max<std::int64_t>(s.left, content.x);
  const std::int64_t top = std::max<std::int64_t>(s.top, content.y);
  const std::int64_t right = std::min(core::right_of(content), s.left + s.width);
  const std::int64_t bottom = std::min(core::bottom_of(content), s.top + s.height);
  if (left >= right || top >= bottom) return std::nullopt;
  return core::saturated_rect(left, top, right - left, bottom - top);
}

std::optional<std::uint32_t> centre_in(const Scaled& s, const core::ScreenRect& window) {
  if (s.width < 0 || s.height < 0) return std::nullopt;
  const std::int64_t x = s.left + s.width / 2 - window.x;
  const std::int64_t y = s.top + s.height / 2 - window.y;
  if (x < 0 || y < 0 || x > window.width || y > window.height) return std::nullopt;
  const auto h = static_cast<std::uint32_t>(std::min(x * kThousandths / window.width, kThousandths));
  const auto v = static_cast<std::uint32_t>(std::min(y * kThousandths / window.height, kThousandths));
  return (v << 16) | h;
}

}  // namespace

std::optional<BrowserWindowContext> browser_window_context(const os::Windows& windows, std::uint64_t window,
                                                           const AppFactsReader& provider) {
  auto app = provider.app_of_window(window);
  if (!app) return std::nullopt;
  BrowserWindowContext context{std::move(*app), window_class_name(windows, window), positive_rect(windows, window),
                               std::nullopt, 0};
  if (auto content = page_content_of(windows, window)) context.content_rect = content->rect;
  if (windows.is_window(window)) context.process_id = windows.get_window_thread_process_id(window).process_id;
  return context;
}

std::optional<PageContent> page_content_of(const os::Windows& windows, std::uint64_t window) {
  const auto content = content_window(windows, window);
  if (!content) return std::nullopt;
  return PageContent{*content, positive_rect(windows, *content)};
}

std::optional<core::ScreenRect> page_rect_on_screen(const PageRect& page, const std::optional<core::ScreenRect>& content) {
  if (!content) return std::nullopt;
  const Scaled s = scale_onto(page, *content);
  if (s.width <= 0 || s.height <= 0) return std::nullopt;
  return clip_to(s, *content);
}

BrowserFieldGeometry browser_field_geometry(const PageRect& page, const BrowserWindowContext& context) {
  BrowserFieldGeometry geometry;
  if (!context.content_rect) return geometry;
  const Scaled s = scale_onto(page, *context.content_rect);
  if (s.width >= 1 && s.height >= 1) geometry.screen_rect = clip_to(s, *context.content_rect);
  if (context.window_rect) geometry.centre = centre_in(s, *context.window_rect);
  return geometry;
}

}  // namespace qm::platform
