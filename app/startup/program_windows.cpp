#include "app/startup/program_windows.h"

#include <map>
#include <optional>

#include <fmt/format.h>

#include "app/appearance/window_events.h"
#include "app/key_capture/key_capture_record.h"
#include "app/shell/shell.h"
#include "base/expected_macros.h"
#include "core/placement/screen_geometry.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_icons.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"
#include "os/window_constants.h"
#include "platform/key_capture/key_capture.h"

namespace qm::app {

namespace {

// How the desktop window stands now, as the shell shows it.
WindowLook look_of(const os::SimulatedWindows& windows, os::Hwnd window) {
  auto seen = windows.snapshot(window);
  if (!seen) return {};
  const bool visible = (seen->style & os::kWsVisible) != 0;
  return {visible && !seen->cloaked, seen->rect.left,  seen->rect.top, seen->rect.width(), seen->rect.height(),
          visible && seen->cloaked, (seen->style & os::kWsMaximize) != 0};
}

// An icon the program drew, as the shell shows it: RGBA, transparent where its mask says so.
WindowIcon shown_icon(const os::IconBitmaps& bitmaps) {
  WindowIcon out{bitmaps.size, {}};
  out.rgba.reserve(bitmaps.colour.size() * 4);
  const std::size_t row_bytes = 2 * ((bitmaps.size + 15) / 16);
  for (std::uint32_t y = 0; y < bitmaps.size; ++y) {
    for (std::uint32_t x = 0; x < bitmaps.size; ++x) {
      const std::uint32_t argb = bitmaps.colour[static_cast<std::size_t>(y) * bitmaps.size + x];
      const std::size_t byte = y * row_bytes + x / 8;
      const bool clear = byte < bitmaps.mask.size() && (bitmaps.mask[byte] & (0x80 >> (x % 8))) != 0;
      out.rgba.insert(out.rgba.end(), {static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                                       static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(clear ? 0 : argb >> 24)});
    }
  }
  return out;
}

// The window's small and big icons as the shell shows them; none while either is the
// executable's own (the shell has that one already) or missing.
std::vector<WindowIcon> shown_icons(const os::SimulatedIcons& icons, os::Hwnd window) {
  std::vector<WindowIcon> out;
  for (const std::uint32_t kind : {os::kIconSmall, os::kIconBig}) {
    const os::Hicon icon = icons.get_window_icon(window, kind);
    auto bitmaps = icon != 0 && !icons.from_resource(icon) ? icons.bitmaps(icon) : std::nullopt;
    if (!bitmaps) return {};
    out.push_back(shown_icon(*bitmaps));
  }
  return out;
}

// The native event a window message stands for, if any.
std::optional<WindowEvent> event_of(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) {
  switch (message) {
    case os::kWmActivate:
      return WindowEvent{WindowEventKind::kFocus, (wparam & 0xFFFF) != os::kWaInactive};
    case os::kWmDpiChanged:
      return WindowEvent{WindowEventKind::kScaleFactorChanged};
    case os::kWmClose:
      return WindowEvent{WindowEventKind::kCloseRequested};
    case os::kWmSettingChange:
      if (lparam != 0 && std::string_view(reinterpret_cast<const char*>(lparam)) == "ImmersiveColorSet")
        return WindowEvent{WindowEventKind::kThemeChanged};
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace

struct ProgramWindows::Router {
  Shell& shell;
  std::map<os::Hwnd, std::string> labels;  // written before the windows are told where to route
};

ProgramWindows::ProgramWindows(os::Desktop& desktop, Shell& shell, platform::MessageThread thread)
    : desktop_(desktop), shell_(shell), thread_(std::move(thread)), router_(std::make_unique<Router>(Router{shell, {}})) {}

std::expected<std::unique_ptr<ProgramWindows>, std::string> ProgramWindows::create(
    os::Desktop& desktop, Shell& shell, std::span<const WindowDefinition> windows) {
  os::SimulatedWindows& table = desktop.windows();
  QM_ASSIGN_OR_RETURN(const platform::MessageThread thread,
                      platform::spawn_message_thread(desktop.threads(), table, kProgramWindowThreadName, false),
                      [](const PlatformError& error) {
                        return fmt::format("the windows' thread could not start: {}", platform_error_text(error));
                      });
  auto made = std::unique_ptr<ProgramWindows>(new ProgramWindows(desktop, shell, thread));
  auto created = platform::call_and_wait(thread, [&]() -> std::expected<std::vector<Made>, std::string> {
    // The class outlives one set of windows (a second set registers it again and is refused), so
    // each window names its router in its user data rather than the class holding one.
    auto registered = table.register_class({kProgramWindowClass, 0, [&table](os::Hwnd w, std::uint32_t m,
                                                                               std::uint64_t wp, std::int64_t lp) {
                                              const auto* router = reinterpret_cast<const Router*>(
                                                  table.get_window_long(w, os::kGwlpUserData).value_or(0));
                                              if (router) {
                                                if (auto event = event_of(m, wp, lp)) {
                                                  const auto found = router->labels.find(w);
                                                  if (found != router->labels.end()) {
                                                    (void)router->shell.post([&shell = router->shell,
                                                                              label = found->second, w, e = *event] {
                                                      (void)handle_window_event(shell, label, w, e);
                                                    });
                                                    if (m == os::kWmClose && window_close_prevented(found->second))
                                                      return std::int64_t{0};
                                                  }
                                                }
                                              }
                                              return table.def_window_proc(w, m, wp, lp);
                                            }});
    if (!registered && registered.error() != os::kErrorClassAlreadyExists)
      return std::unexpected(fmt::format("the window class could not be registered: {}",
                                         os::system_error_text(registered.error())));
    // Per-monitor aware, as the shell's windows are: sizes follow the monitor a window is on.
    (void)table.set_thread_dpi_awareness_context(os::kDpiAwarenessContextPerMonitorAwareV2);
    const os::Hmonitor primary = desktop.monitors().primary_monitor();
    const os::Rect work = desktop.monitors().get_monitor_info(primary).value_or(os::MonitorInfo{}).work;
    const std::uint32_t dpi = desktop.monitors().get_dpi_for_monitor(primary).value_or(core::kUnscaledDpi);
    std::vector<Made> out;
    for (const WindowDefinition& d : windows) {
      const std::int32_t width = core::scale_dip(d.initial_size.width, dpi);
      const std::int32_t height = core::scale_dip(d.initial_size.height, dpi);
      const std::uint32_t ex_style = d.skip_taskbar ? os::kWsExToolWindow : 0;
      auto window = table.create_window({.ex_style = ex_style,
                                         .class_name = kProgramWindowClass,
                                         .title = std::string(d.title),
                                         // A resizable window has a sizing frame, which its system menu's
                                         // Size and Maximize need.
                                         .style = os::kWsPopup | (d.resizable ? os::kWsThickFrame : 0u),
                                         .x = work.left + (work.width() - width) / 2,
                                         .y = work.top + (work.height() - height) / 2,
                                         .width = width,
                                         .height = height,
                                         .parent = 0});
      if (!window)
        return std::unexpected(fmt::format("the {} window could not be made: {}", d.label,
                                           os::system_error_text(window.error())));
      if (d.always_on_top)
        (void)table.set_window_pos(*window, os::kHwndTopmost, 0, 0, 0, 0,
                                   os::kSwpNoMove | os::kSwpNoSize | os::kSwpNoActivate);
      made->router_->labels.emplace(*window, std::string(d.label));
      (void)table.set_window_long(*window, os::kGwlpUserData, reinterpret_cast<std::int64_t>(made->router_.get()));
      out.push_back({std::string(d.label), *window});
    }
    return out;
  });
  if (!created) return std::unexpected(platform_error_text(created.error()));
  if (!*created) return std::unexpected(created->error());
  made->made_ = std::move(**created);
  for (const Made& m : made->made_) shell.set_window_handle(m.label, m.handle);
  // Each change reaches the shell on its event loop, which reads the window as it is by then.
  table.watch_own_windows([&shell, &table, windows = made->made_](os::Hwnd window) {
    for (const Made& m : windows) {
      if (m.handle != window) continue;
      (void)shell.post([&shell, &table, label = m.label, window] { shell.mirror_window(label, look_of(table, window)); });
      return;
    }
  });
  // A close the window manager asks of a toolkit window is the desktop window's close message,
  // which the program answers as it answers any.
  shell.set_close_handler([&table, windows = made->made_](std::string_view label) {
    // The others' close would end their desktop window: they hide, as a close of theirs does.
    if (!window_close_prevented(label)) return false;
    for (const Made& m : windows)
      if (m.label == label) return table.post_message(m.handle, os::kWmClose, 0, 0).has_value();
    return false;
  });
  os::SimulatedIcons& icons = desktop.icons();
  icons.watch_window_icons([&shell, &icons, windows = made->made_](os::Hwnd window) {
    for (const Made& m : windows) {
      if (m.handle != window) continue;
      (void)shell.post([&shell, label = m.label, shown = shown_icons(icons, window)] {
        shell.mirror_window_icons(label, shown);
      });
      return;
    }
  });
  return made;
}

void name_own_windows_to_key_capture(Shell& shell) {
  auto record = shell.state().find<KeyCaptureRecord>();
  if (!record || !record->key_capture) return;
  record->key_capture->set_own_windows(shell.window_handle("notice").value_or(0),
                                       shell.window_handle("queue").value_or(0));
}

ProgramWindows::~ProgramWindows() {
  os::SimulatedWindows& table = desktop_.windows();
  table.watch_own_windows({});
  shell_.set_close_handler({});
  desktop_.icons().watch_window_icons({});
  for (const Made& m : made_) shell_.set_window_handle(m.label, std::nullopt);
  (void)platform::run_on_message_thread(thread_, [&] {
    for (const Made& m : made_) (void)table.destroy_window(m.handle);
  });
  platform::stop_message_thread(thread_);
}

}  // namespace qm::app
