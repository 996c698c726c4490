#include "platform/field_overlay/field_overlay.h"

#include <limits>
#include <span>

#include "base/log.h"
#include "os/desktop_clock.h"
#include "os/gdi.h"
#include "os/system_errors.h"
#include "os/window_constants.h"
#include "os/windows.h"
#include "platform/field_overlay/overlay_painting.h"
#include "platform/field_scan/field_scan_state.h"
#include "platform/field_scan/scan_inventory.h"

namespace qm::platform {
namespace {

log::Logger& overlay_log() { return log::get("quillmere_platform_windows::field_overlay"); }

PlatformError win32_failure(const char* call, std::uint32_t code) {
  return PlatformError::win32(call, hresult_from_last_error(static_cast<std::int32_t>(code)));
}

struct OverlaySurface {
  os::Hwnd window = 0;
  os::Hdc dc = 0;
  os::Hgdiobj bitmap = 0;
  os::Hgdiobj previous = 0;
  std::uint32_t* pixels = nullptr;
  MonitorArea monitor;
};

struct FieldOverlay {
  FieldOverlaySystem system;
  std::vector<OverlaySurface> surfaces;
  bool dimmed = true;
  std::vector<MarkedField> fields;
  std::chrono::steady_clock::time_point deadline;
  std::shared_ptr<std::function<bool()>> keep_open;
  std::uint64_t tag = 0;
  MessageThread::Weak message_thread;
  std::uint32_t ring_colour = 0;
};

void destroy_surface(const FieldOverlaySystem& system, const OverlaySurface& surface) {
  if (surface.window != 0) (void)system.windows.destroy_window(surface.window);
  if (surface.dc != 0) {
    (void)system.gdi.select_object(surface.dc, surface.previous);
    (void)system.gdi.delete_dc(surface.dc);
  }
  if (surface.bitmap != 0) (void)system.gdi.delete_object(surface.bitmap);
}

void destroy_surfaces(FieldOverlay& overlay) {
  for (const OverlaySurface& surface : overlay.surfaces) destroy_surface(overlay.system, surface);
  overlay.surfaces.clear();
}

void close_field_overlay(FieldOverlay& overlay) {
  cancel_field_scan(overlay.tag);
  destroy_surfaces(overlay);
  if (const std::optional<MessageThread> thread = overlay.message_thread.lock())
    (void)kill_message_timer(*thread, kFieldOverlayTimer);
  overlay.keep_open.reset();
  overlay.fields.clear();
}

// The thread's overlay; its clean-up closes one still open when the thread ends.
struct OverlaySlot {
  std::unique_ptr<FieldOverlay> overlay;
  ~OverlaySlot() {
    if (overlay) close_field_overlay(*overlay);
  }
};
thread_local OverlaySlot tls_slot;

void close_slot() {
  if (!tls_slot.overlay) return;
  std::unique_ptr<FieldOverlay> closing = std::move(tls_slot.overlay);
  close_field_overlay(*closing);
}

// The region of a surface: the whole of it less the holes; none when there is no hole.
void set_surface_region(const FieldOverlaySystem& system, const OverlaySurface& surface,
                        const std::vector<core::ScreenRect>& holes) {
  os::Windows& windows = system.windows;
  if (holes.empty()) {
    (void)windows.set_window_rgn(surface.window, 0, true);
    return;
  }
  const std::uint64_t region = windows.create_rect_rgn(0, 0, surface.monitor.rect.width, surface.monitor.rect.height);
  if (region == 0) return;
  for (const core::ScreenRect& hole : holes) {
    const std::uint64_t cut = windows.create_rect_rgn(hole.x, hole.y, hole.x + hole.width, hole.y + hole.height);
    if (cut == 0) continue;
    (void)windows.combine_rgn(region, region, cut, os::kRgnDiff);
    (void)windows.delete_object(cut);
  }
  if (!windows.set_window_rgn(surface.window, region, true)) (void)windows.delete_object(region);
}

void draw_field_overlay(FieldOverlay& overlay) {
  for (const OverlaySurface& surface : overlay.surfaces) {
    const MonitorArea& monitor = surface.monitor;
    const std::size_t count =
        static_cast<std::size_t>(monitor.rect.width) * static_cast<std::size_t>(monitor.rect.height);
    const OverlayCanvas canvas{monitor.rect.x,      monitor.rect.y, monitor.rect.width, monitor.rect.height,
                               monitor.dpi,         std::span(surface.pixels, count)};
    const auto holes = paint_field_overlay(canvas, overlay.fields, {overlay.dimmed, overlay.ring_colour});
    const os::LayeredUpdate update{{monitor.rect.x, monitor.rect.y},
                                   monitor.rect.width,
                                   monitor.rect.height,
                                   surface.dc,
                                   {0, 0},
                                   0,
                                   os::kAcSrcOver,
                                   255,
                                   os::kAcSrcAlpha,
                                   os::kUlwAlpha};
    if (auto drawn = overlay.system.gdi.update_layered_window(surface.window, update); !drawn) {
      overlay_log().warn("the field overlay could not be drawn: {}",
                         platform_error_text(win32_failure("UpdateLayeredWindow", drawn.error())));
    }
    set_surface_region(overlay.system, surface, holes);
  }
}

std::expected<OverlaySurface, PlatformError> make_surface(const FieldOverlaySystem& system, const MonitorArea& monitor) {
  OverlaySurface surface;
  surface.monitor = monitor;
  const core::ScreenRect& rect = monitor.rect;
  // The size is checked before anything is allocated: a bitmap past 2 GiB is refused as the
  // system would refuse it.
  const std::uint64_t bytes = static_cast<std::uint64_t>(std::max(rect.width, 0)) *
                              static_cast<std::uint64_t>(std::max(rect.height, 0)) * 4u;
  if (rect.width < 1 || rect.height < 1 || bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    return std::unexpected(win32_failure("CreateDIBSection", os::kErrorNotEnoughMemory));
  const auto dib = system.gdi.create_dib_section(0, rect.width, rect.height);
  if (!dib) return std::unexpected(win32_failure("CreateDIBSection", dib.error()));
  surface.bitmap = dib->bitmap;
  surface.pixels = dib->bits;
  const auto fail = [&](PlatformError error) -> std::expected<OverlaySurface, PlatformError> {
    destroy_surface(system, surface);
    return std::unexpected(std::move(error));
  };
  if (surface.pixels == nullptr) return fail(PlatformError::other("the overlay's bitmap has no pixels"));
  const auto dc = system.gdi.create_compatible_dc(0);
  if (!dc) return fail(PlatformError::other("CreateCompatibleDC failed"));
  surface.dc = *dc;
  surface.previous = system.gdi.select_object(surface.dc, surface.bitmap);
  const auto window = system.windows.create_window({.ex_style = kFieldOverlayExStyle,
                                                    .class_name = kFieldOverlayClass,
                                                    .title = kFieldOverlayTitle,
                                                    .style = os::kWsPopup,
                                                    .x = rect.x,
                                                    .y = rect.y,
                                                    .width = rect.width,
                                                    .height = rect.height,
                                                    .parent = 0});
  if (!window) return fail(win32_failure("CreateWindowExW", window.error()));
  surface.window = *window;
  return surface;
}

std::expected<void, PlatformError> build_overlay_surfaces(FieldOverlay& overlay, const std::vector<MonitorArea>& monitors) {
  destroy_surfaces(overlay);
  for (const MonitorArea& monitor : monitors) {
    auto surface = make_surface(overlay.system, monitor);
    if (!surface) return std::unexpected(std::move(surface.error()));
    overlay.surfaces.push_back(*surface);
  }
  draw_field_overlay(overlay);
  for (const OverlaySurface& surface : overlay.surfaces) {
    (void)overlay.system.windows.show_window(surface.window, os::kSwShowNoActivate);
    (void)overlay.system.windows.set_window_pos(surface.window, os::kHwndTopmost, 0, 0, 0, 0,
                                                os::kSwpNoActivate | os::kSwpNoMove | os::kSwpNoSize);
  }
  return {};
}

bool same_monitor_layout(const std::vector<OverlaySurface>& surfaces, const std::vector<MonitorArea>& monitors) {
  if (surfaces.size() != monitors.size()) return false;
  for (std::size_t i = 0; i < surfaces.size(); ++i) {
    if (!(surfaces[i].monitor == monitors[i])) return false;
  }
  return true;
}

}  // namespace

std::expected<void, PlatformError> create_field_overlay(const FieldOverlaySystem& system,
                                                        FieldOverlayParameters parameters) {
  os::Windows& windows = system.windows;
  (void)windows.set_thread_dpi_awareness_context(os::kDpiAwarenessContextPerMonitorAwareV2);
  auto registered = windows.register_class(
      {kFieldOverlayClass, 0, [&windows](os::Hwnd h, std::uint32_t m, std::uint64_t w, std::int64_t l) {
         return windows.def_window_proc(h, m, w, l);
       }});
  if (!registered && registered.error() != os::kErrorClassAlreadyExists)
    return std::unexpected(win32_failure("RegisterClassW", registered.error()));
  const std::vector<MonitorArea> monitors = field_scan_monitors(system.monitors);
  if (monitors.empty()) return std::unexpected(PlatformError::other("no monitor to dim"));

  auto overlay = std::make_unique<FieldOverlay>(FieldOverlay{
      system, {}, true, {},
      system.clock.steady_now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(parameters.lifetime),
      std::move(parameters.keep_open), parameters.tag, std::move(parameters.message_thread), parameters.ring_colour});
  if (auto built = build_overlay_surfaces(*overlay, monitors); !built) {
    close_field_overlay(*overlay);
    return std::unexpected(std::move(built.error()));
  }
  close_slot();
  if (const std::optional<MessageThread> thread = overlay->message_thread.lock())
    (void)set_message_timer(*thread, kFieldOverlayTimer, kFieldOverlayTimerMs);
  tls_slot.overlay = std::move(overlay);
  return {};
}

void apply_field_overlay_update(FieldOverlayUpdate update) {
  FieldOverlay* overlay = tls_slot.overlay.get();
  if (!overlay || update.tag != overlay->tag) return;
  if (!update.fields) {
    close_slot();
    return;
  }
  if (*update.fields == overlay->fields) return;
  overlay->fields = std::move(*update.fields);
  draw_field_overlay(*overlay);
}

void field_overlay_follow_monitors(std::uint64_t timer_id) {
  FieldOverlay* overlay = tls_slot.overlay.get();
  if (timer_id != kFieldOverlayTimer || !overlay) return;
  if (overlay->system.clock.steady_now() >= overlay->deadline || (overlay->keep_open && !(*overlay->keep_open)())) {
    close_slot();
    return;
  }
  if (field_scan_state().scan_stuck(scan_clock_ms())) {
    overlay_log().warn("the field scan stopped answering; the pick goes on without its overlay");
    close_slot();
    return;
  }
  const std::vector<MonitorArea> monitors = field_scan_monitors(overlay->system.monitors);
  if (monitors.empty() || same_monitor_layout(overlay->surfaces, monitors)) return;
  if (auto rebuilt = build_overlay_surfaces(*overlay, monitors); !rebuilt) {
    overlay_log().warn("the field overlay could not follow the monitors: {}", platform_error_text(rebuilt.error()));
    close_slot();
  }
}

void set_field_overlay_dim(bool dimmed) {
  FieldOverlay* overlay = tls_slot.overlay.get();
  if (!overlay || overlay->dimmed == dimmed) return;
  overlay->dimmed = dimmed;
  draw_field_overlay(*overlay);
}

void close_thread_field_overlay() { close_slot(); }

bool thread_has_field_overlay() { return tls_slot.overlay != nullptr; }

}  // namespace qm::platform
