#include "platform/prompt_host/prompt_host.h"

#include <string_view>
#include <utility>

#include "base/log.h"
#include "os/monitors.h"
#include "os/system_errors.h"
#include "os/threads.h"
#include "os/window_constants.h"
#include "os/windows.h"
#include "platform/message_thread/one_shot.h"

namespace qm::platform {

namespace {

constexpr std::string_view kLogTarget = "quillmere_platform_windows::prompt_host";

using Report = OneShot<std::optional<os::Hwnd>>;

log::Logger& logger() { return log::get(kLogTarget); }

std::int64_t prompt_host_wnd_proc(os::Windows& windows, os::Hwnd window, std::uint32_t message, std::uint64_t wparam,
                                  std::int64_t lparam) {
  switch (message) {
    case os::kWmClose:
      (void)windows.destroy_window(window);
      return 0;
    case os::kWmDestroy:
      windows.post_quit_message(0);
      return 0;
    default:
      return windows.def_window_proc(window, message, wparam, lparam);
  }
}

// Registered on first use and kept; a class that already exists is the one this made before.
bool register_prompt_host_class(os::Windows& windows) {
  auto registered = windows.register_class(
      {kPromptHostClass, 0, [&windows](os::Hwnd w, std::uint32_t m, std::uint64_t wp, std::int64_t lp) {
         return prompt_host_wnd_proc(windows, w, m, wp, lp);
       }});
  return registered || registered.error() == os::kErrorClassAlreadyExists;
}

// The host thread: the window over the anchor's monitor, its report, then its message loop.
void run_prompt_host_window(os::Windows& windows, os::Monitors& monitors, os::Hwnd anchor, Report::Sender report) {
  const os::Hmonitor monitor = monitors.monitor_from_window(anchor, os::kMonitorDefaultToNearest);
  auto info = monitors.get_monitor_info(monitor);
  if (!info) return report.send(std::nullopt);
  if (!register_prompt_host_class(windows)) {
    logger().warn("the prompt host window class could not be registered");
    return report.send(std::nullopt);
  }
  const os::Rect& area = info->monitor;  // the full monitor, taskbar included
  auto window = windows.create_window({.ex_style = kPromptHostExStyle,
                                       .class_name = kPromptHostClass,
                                       .title = "",
                                       .style = os::kWsPopup,
                                       .x = area.left,
                                       .y = area.top,
                                       .width = area.width(),
                                       .height = area.height()});
  if (!window) {
    logger().warn("the prompt host window could not be created: {}", os::system_error_text(window.error()));
    return report.send(std::nullopt);
  }
  (void)windows.set_layered_window_attributes(*window, 0, kPromptHostAlpha, os::kLwaAlpha);
  windows.show_window(*window, os::kSwShowNoActivate);
  report.send(*window);
  os::Msg msg;
  while (true) {
    const int got = windows.get_message(msg, 0, 0, 0);
    if (got == 0 || got == -1) break;
    windows.translate_message(msg);
    (void)windows.dispatch_message(msg);
  }
}

}  // namespace

PromptHost::PromptHost(os::Windows& windows, std::thread thread, std::uint64_t window)
    : windows_(&windows), thread_(std::move(thread)), window_(window) {}

PromptHost::PromptHost(PromptHost&& other) noexcept
    : windows_(other.windows_), thread_(std::move(other.thread_)), window_(std::exchange(other.window_, std::nullopt)) {}

PromptHost& PromptHost::operator=(PromptHost&& other) noexcept {
  if (this == &other) return *this;
  stop_prompt_host(*this);
  windows_ = other.windows_;
  thread_ = std::move(other.thread_);
  window_ = std::exchange(other.window_, std::nullopt);
  return *this;
}

PromptHost::~PromptHost() { stop_prompt_host(*this); }

PromptHost start_prompt_host(const PromptHostSystem& system, std::uint64_t anchor) {
  Report report;
  os::Windows& windows = system.windows;
  os::Monitors& monitors = system.monitors;
  auto thread = system.threads.create_thread(
      kPromptHostThreadName, [&windows, &monitors, anchor, sender = report.sender()]() mutable {
        run_prompt_host_window(windows, monitors, anchor, std::move(sender));
      });
  if (!thread) {
    logger().warn("the prompt host thread could not be started: {}", thread.error());
    return {};
  }
  auto reported = report.receive();
  if (!reported || !*reported) {
    thread->join();
    return {};
  }
  return PromptHost(windows, std::move(*thread), **reported);
}

void stop_prompt_host(PromptHost& host) {
  if (host.window_) (void)host.windows_->post_message(*host.window_, os::kWmClose, 0, 0);
  host.window_.reset();
  if (host.thread_.joinable()) host.thread_.join();
}

}  // namespace qm::platform
