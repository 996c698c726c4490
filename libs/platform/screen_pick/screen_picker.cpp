#include "platform/screen_pick/screen_picker.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "core/screen_pick/screen_pick.h"
#include "os/gdi.h"
#include "os/input.h"
#include "os/monitors.h"
#include "os/system_errors.h"
#include "os/threads.h"
#include "os/virtual_keys.h"
#include "os/window_constants.h"
#include "os/windows.h"
#include "base/expected_macros.h"

namespace qm::platform {

namespace {

constexpr std::uint64_t kPickTimer = 1;
constexpr std::uint32_t kUnscaledPickDpi = 96;

PlatformError win32_failure(const char* call, std::uint32_t code) {
  return PlatformError::win32(call, hresult_from_last_error(static_cast<std::int32_t>(code)));
}

// An off-screen buffer: a memory context with a bitmap of its own selected into it.
struct PaintBuffer {
  os::Hdc dc = 0;
  os::Hgdiobj bitmap = 0, replaced = 0;
  std::int32_t width = 0, height = 0;

  bool made() const { return replaced != 0; }
  bool make(os::Gdi& gdi, os::Hdc window_dc, std::int32_t w, std::int32_t h) {
    auto context = gdi.create_compatible_dc(window_dc);
    if (!context) return false;
    dc = *context;
    auto made_bitmap = gdi.create_compatible_bitmap(window_dc, w, h);
    if (!made_bitmap) return false;
    bitmap = *made_bitmap;
    replaced = gdi.select_object(dc, bitmap);
    width = w;
    height = h;
    return replaced != 0;
  }
  void release(os::Gdi& gdi) {
    if (dc != 0 && replaced != 0) (void)gdi.select_object(dc, replaced);
    if (bitmap != 0) (void)gdi.delete_object(bitmap);
    if (dc != 0) (void)gdi.delete_dc(dc);
    *this = PaintBuffer{};
  }
};

// The open pick, reached by the window procedure through its thread's slot.
struct PickState {
  explicit PickState(const ScreenPickSystem& s) : system(s) {}
  PickState(const PickState&) = delete;
  PickState& operator=(const PickState&) = delete;
  // The window, then the paint's buffer and font, then the copy: the bitmap back out of the
  // memory context, both deleted.
  ~PickState() {
    os::Gdi& gdi = system.gdi;
    if (window != 0) (void)system.windows.destroy_window(window);
    buffer.release(gdi);
    if (font != 0) (void)gdi.delete_object(font);
    if (memory != 0 && replaced != 0) (void)gdi.select_object(memory, replaced);
    if (bitmap != 0) (void)gdi.delete_object(bitmap);
    if (memory != 0) (void)gdi.delete_dc(memory);
  }

  core::PickCopy copy() const { return {{pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height)}, width, height}; }

  const ScreenPickSystem& system;
  os::Hwnd window = 0;
  os::Point origin;
  os::Hdc memory = 0;
  os::Hgdiobj bitmap = 0, replaced = 0;
  const std::uint32_t* pixels = nullptr;
  std::int32_t width = 0, height = 0;
  core::PickMachine machine;
  std::optional<core::PickRect> last_box;
  bool busy = false;  // a handler is using the state; a message it causes is not the pick's
  // What the paints of moves draw with, kept from one move to the next (a move would otherwise
  // make and clear a buffer, an image and a font each time): the off-screen buffer of the
  // largest move's update region so far; the box's image; the font of the last text size.
  PaintBuffer buffer;
  std::vector<std::uint32_t> image;
  os::Hgdiobj font = 0;
  std::int32_t font_pixels = 0;
};

// The pick thread's slot: installing a state releases an older one, the thread's end releases
// one still there.
thread_local std::unique_ptr<PickState> tls_pick;

std::optional<os::Point> cursor_in_window(const PickState& pick) {
  auto at = pick.system.monitors.get_cursor_pos();
  if (!at) return std::nullopt;
  return os::Point{at->x - pick.origin.x, at->y - pick.origin.y};
}

std::optional<std::uint32_t> colour_at_cursor(const PickState& pick) {
  auto at = cursor_in_window(pick);
  if (!at) return std::nullopt;
  return core::pick_pixel(pick.copy(), at->x, at->y);
}

core::MagnifierLayout layout_for(const PickState& pick, os::Point cursor) {
  const os::Monitors& monitors = pick.system.monitors;
  const os::Hmonitor monitor =
      monitors.monitor_from_point({cursor.x + pick.origin.x, cursor.y + pick.origin.y}, os::kMonitorDefaultToNearest);
  const std::uint32_t dpi = monitors.get_dpi_for_monitor(monitor).value_or(kUnscaledPickDpi);
  core::PickRect bounds{0, 0, pick.width, pick.height};
  if (auto info = monitors.get_monitor_info(monitor)) {
    bounds = {info->monitor.left - pick.origin.x, info->monitor.top - pick.origin.y,
              info->monitor.right - pick.origin.x, info->monitor.bottom - pick.origin.y};
  }
  return core::screen_pick_layout(cursor.x, cursor.y, dpi, bounds);
}

os::Rect os_rect(const core::PickRect& r) { return {r.left, r.top, r.right, r.bottom}; }

void follow_cursor(PickState& pick) {
  auto at = cursor_in_window(pick);
  if (!at) return;
  const core::MagnifierLayout layout = layout_for(pick, *at);
  if (pick.last_box) {
    const os::Rect old = os_rect(*pick.last_box);
    (void)pick.system.gdi.invalidate_rect(pick.window, &old, false);
  }
  const os::Rect box = os_rect(layout.box);
  (void)pick.system.gdi.invalidate_rect(pick.window, &box, false);
}

// The magnifier's text over its image, in the off-screen buffer whose top-left corner is `at`.
void draw_colour_text(PickState& pick, os::Hdc buffer, os::Point at, const core::MagnifierLayout& layout,
                      std::uint32_t colour) {
  os::Gdi& gdi = pick.system.gdi;
  if (pick.font == 0 || pick.font_pixels != layout.font) {
    auto font = gdi.create_font({-layout.font, os::kFwSemiBold, os::kDefaultCharset, os::kClearTypeQuality, "Segoe UI"});
    if (!font) return;
    if (pick.font != 0) (void)gdi.delete_object(pick.font);
    pick.font = *font;
    pick.font_pixels = layout.font;
  }
  const os::Hgdiobj previous = gdi.select_object(buffer, pick.font);
  gdi.set_text_color(buffer, core::kPickText);  // grey: the same as a COLORREF
  gdi.set_bk_mode(buffer, os::kBkTransparent);
  const core::PickRect text = core::pick_text_rect(layout);
  (void)gdi.draw_text(buffer, core::pick_colour_text(colour),
                      {text.left - at.x, text.top - at.y, text.right - at.x, text.bottom - at.y},
                      os::kDtLeft | os::kDtSingleLine | os::kDtVCenter);
  if (previous != 0) (void)gdi.select_object(buffer, previous);
}

// A move's update region is the old and the new box; a larger one (the first paint, the window
// uncovered) gets a buffer of its own, which goes with the paint.
constexpr std::int64_t kKeptBufferPixels = 1024 * 1024;

// The update region: its part of the frozen copy and the magnifier over it, drawn off screen
// first so that a move does not flicker.
void paint(PickState& pick) {
  os::Gdi& gdi = pick.system.gdi;
  auto begun = gdi.begin_paint(pick.window);
  if (!begun) return;
  const os::Rect area = begun->paint;
  const std::int32_t w = area.width(), h = area.height();
  if (w > 0 && h > 0) {
    PaintBuffer own;
    PaintBuffer* into = &own;
    if (static_cast<std::int64_t>(w) * h <= kKeptBufferPixels) {
      if (!pick.buffer.made() || pick.buffer.width < w || pick.buffer.height < h) {
        const std::int32_t kw = std::max(w, pick.buffer.width), kh = std::max(h, pick.buffer.height);
        pick.buffer.release(gdi);
        (void)pick.buffer.make(gdi, begun->dc, kw, kh);  // made in part: the next paint tries again
      }
      into = &pick.buffer;
    } else {
      (void)own.make(gdi, begun->dc, w, h);
    }
    const os::Hdc buffer = into->dc;
    if (into->made()) {
      (void)gdi.bit_blt(buffer, 0, 0, w, h, pick.memory, area.left, area.top, os::kSrcCopy);
      if (auto at = cursor_in_window(pick)) {
        const core::MagnifierLayout layout = layout_for(pick, *at);
        const std::uint32_t colour = core::pick_pixel(pick.copy(), at->x, at->y).value_or(core::kPickOutside);
        core::screen_pick_box_image(pick.copy(), at->x, at->y, layout, pick.image);
        (void)gdi.set_di_bits_to_device(buffer, layout.box.left - area.left, layout.box.top - area.top, layout.side(),
                                        layout.side() + layout.label, pick.image);
        draw_colour_text(pick, buffer, {area.left, area.top}, layout, colour);
        pick.last_box = layout.box;
      }
      (void)gdi.bit_blt(begun->dc, area.left, area.top, w, h, buffer, 0, 0, os::kSrcCopy);
    }
    own.release(gdi);
  }
  gdi.end_paint(pick.window, *begun);
}

void move_cursor(PickState& pick, const core::PickStep& step) {
  auto at = pick.system.monitors.get_cursor_pos();
  if (!at) return;
  (void)pick.system.input.set_cursor_pos({at->x + step.dx, at->y + step.dy});
}

// The pick's own handling of a message; none: default processing.
std::optional<std::int64_t> handle(PickState& pick, std::uint32_t message, std::uint64_t wparam) {
  switch (message) {
    case os::kWmActivate:
      if ((wparam & 0xFFFF) == os::kWaInactive) pick.machine.cancel();
      return std::nullopt;
    case os::kWmCancelMode:
    case os::kWmTimer:
      pick.machine.cancel();
      return std::nullopt;
    case os::kWmPaint:
      paint(pick);
      return 0;
    case os::kWmEraseBkgnd:
      return 1;  // the paint covers the whole update region
    case os::kWmKeyDown: {
      const auto vk = static_cast<std::uint32_t>(wparam);
      if (vk == os::kVkReturn || vk == os::kVkSpace) {
        pick.machine.take(colour_at_cursor(pick));
      } else if (vk == os::kVkEscape) {
        pick.machine.escape();
      } else {
        const bool shift = (pick.system.input.get_key_state(static_cast<int>(os::kVkShift)) & 0x8000) != 0;
        if (auto step = core::pick_arrow_step(vk, shift)) move_cursor(pick, *step);
      }
      return 0;
    }
    case os::kWmMouseMove:
      follow_cursor(pick);
      return std::nullopt;
    case os::kWmLButtonDown:
      pick.machine.left_down(colour_at_cursor(pick));
      return std::nullopt;
    case os::kWmRButtonDown:
      pick.machine.right_down();
      return std::nullopt;
    case os::kWmLButtonUp:
    case os::kWmRButtonUp:
      pick.machine.button_up();
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::int64_t pick_window_proc(os::Windows& windows, os::Hwnd window, std::uint32_t message, std::uint64_t wparam,
                              std::int64_t lparam) {
  PickState* pick = tls_pick.get();
  if (pick != nullptr && pick->window == window && !pick->busy) {
    pick->busy = true;
    const std::optional<std::int64_t> answer = handle(*pick, message, wparam);
    pick->busy = false;
    if (answer) return *answer;
  } else if (message == os::kWmPaint && pick != nullptr && pick->window == window) {
    return 0;  // a paint while a handler runs comes again once the region is still invalid
  }
  return windows.def_window_proc(window, message, wparam, lparam);
}

// The screen's copy in a memory context, taken before the pick window exists so that it is never
// part of it. On failure everything made so far is released.
std::expected<void, PlatformError> copy_screen(PickState& pick) {
  os::Gdi& gdi = pick.system.gdi;
  QM_ASSIGN_OR_RETURN(const auto screen, gdi.get_dc(0), [](std::uint32_t code) { return win32_failure("GetDC", code); });
  auto photo = [&]() -> std::expected<void, PlatformError> {
    auto memory = gdi.create_compatible_dc(screen);
    if (!memory) return std::unexpected(PlatformError::other("no memory for the screen's photo"));
    pick.memory = *memory;
    auto dib = gdi.create_dib_section(screen, pick.width, pick.height);
    if (!dib || dib->bits == nullptr) return std::unexpected(PlatformError::other("no memory for the screen's photo"));
    pick.bitmap = dib->bitmap;
    pick.pixels = dib->bits;
    pick.replaced = gdi.select_object(pick.memory, pick.bitmap);
    if (pick.replaced == 0) return std::unexpected(PlatformError::other("no memory for the screen's photo"));
    if (auto copied = gdi.bit_blt(pick.memory, 0, 0, pick.width, pick.height, screen, 0, 0,
                                  os::kSrcCopy | os::kCaptureBlt);
        !copied)
      return std::unexpected(win32_failure("BitBlt", copied.error()));
    return {};
  }();
  (void)gdi.release_dc(0, screen);
  (void)gdi.gdi_flush();
  return photo;
}

}  // namespace

std::expected<std::optional<std::uint32_t>, PlatformError> screen_pick_window(const ScreenPickSystem& system) {
  if (system.frozen_screens) return frozen_screen_pick(*system.frozen_screens);
  os::Windows& windows = system.windows;
  (void)windows.set_thread_dpi_awareness_context(os::kDpiAwarenessContextPerMonitorAwareV2);
  auto registered = windows.register_class(
      {kPickWindowClass, 0, [&windows](os::Hwnd h, std::uint32_t m, std::uint64_t w, std::int64_t l) {
         return pick_window_proc(windows, h, m, w, l);
       }});
  if (!registered && registered.error() != os::kErrorClassAlreadyExists)
    return std::unexpected(win32_failure("RegisterClassW", registered.error()));

  auto pick = std::make_unique<PickState>(system);
  pick->origin = {windows.get_system_metrics(os::kSmXVirtualScreen), windows.get_system_metrics(os::kSmYVirtualScreen)};
  pick->width = windows.get_system_metrics(os::kSmCxVirtualScreen);
  pick->height = windows.get_system_metrics(os::kSmCyVirtualScreen);
  if (pick->width < 1 || pick->height < 1) return std::unexpected(PlatformError::other("no screen to pick from"));
  QM_TRY(copy_screen(*pick));

  QM_ASSIGN_OR_RETURN(pick->window,
                      windows.create_window({.ex_style = os::kWsExToolWindow | os::kWsExTopmost,
                                             .class_name = kPickWindowClass,
                                             .title = kPickWindowTitle,
                                             .style = os::kWsPopup,
                                             .x = pick->origin.x,
                                             .y = pick->origin.y,
                                             .width = pick->width,
                                             .height = pick->height,
                                             .parent = 0}),
                      [](std::uint32_t code) { return win32_failure("CreateWindowExW", code); });
  tls_pick = std::move(pick);
  PickState& open = *tls_pick;

  (void)windows.show_window(open.window, os::kSwShow);
  (void)system.gdi.invalidate_rect(open.window, nullptr, false);
  (void)system.gdi.update_window(open.window);
  (void)windows.set_foreground_window(open.window);
  (void)windows.set_focus(open.window);
  (void)windows.set_timer(open.window, kPickTimer, kPickTimeoutMs);

  // Until decided and every button let go, so a release never reaches the window beneath.
  bool loop_ended = false;
  while (open.machine.running()) {
    os::Msg msg;
    if (windows.get_message(msg, 0, 0, 0) <= 0) {
      loop_ended = true;
      break;
    }
    (void)windows.translate_message(msg);
    (void)windows.dispatch_message(msg);
  }
  const core::PickOutcome outcome = open.machine.outcome();
  tls_pick.reset();
  if (loop_ended || outcome.kind != core::PickOutcomeKind::kColour) return std::optional<std::uint32_t>();
  return std::optional<std::uint32_t>(outcome.colour);
}

// The pick thread's body: the pick, its answer handed to the thread that waits for this one.
void screen_pick_run(const ScreenPickSystem& system, PickThreadAnswer& answer) {
  try {
    answer = screen_pick_window(system);
  } catch (...) {
    answer = std::unexpected(std::string("pipette thread panicked"));
  }
}

PickThreadAnswer ScreenPicker::pick() const {
  PickThreadAnswer answer = std::unexpected(std::string("pipette thread panicked"));
  QM_ASSIGN_OR_RETURN(auto thread,
                      threads_.create_thread(kPickThreadName, [this, &answer] { screen_pick_run(system_, answer); }),
                      [](const std::string& error) { return "pipette thread: " + error; });
  thread.join();
  return answer;
}

}  // namespace qm::platform
