#include "app/startup/field_pick_wiring.h"

#include "app/assignments/assignments_record.h"
#include "app/bridge/bridge_record.h"
#include "app/field_assist/field_assist_gates.h"
#include "app/field_assist/field_assist_record.h"
#include "app/field_assist/field_pick.h"
#include "app/key_capture/key_capture_record.h"
#include "app/shell/shell.h"
#include "app/shell/state_store.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "app/windows/main/main_window.h"
#include "app/windows/main/main_window_record.h"
#include "app/windows/notice/notice_record.h"
#include "app/windows/notice/notice_window.h"
#include "app/windows/notice/toast.h"
#include "core/settings/settings_store.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_automation.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_gdi.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "platform/activate/force_foreground.h"
#include "platform/app_facts/foreground_app_facts.h"
#include "platform/browser_window/browser_window_context.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/field_reader/field_pick.h"
#include "platform/field_scan/field_scan_state.h"
#include "platform/key_capture/key_capture.h"
#include "platform/theme/theme_colours.h"
#include "platform/window/window_frame.h"

namespace qm::app {

namespace {

constexpr std::uint8_t kPickStopping = 2;

// The main window restored, focused and in front, on the event loop.
void bring_main_back(Shell& app, os::Desktop& desktop) {
  (void)app.post([&app, &desktop] {
    const auto window = app.window_handle(kMainWindowLabel);
    auto record = app.state().find<MainWindowRecord>();
    if (!window) return;
    if (record && record->frame) (void)record->frame->restore(*window);
    if (desktop.windows().get_foreground_window() != *window)
      (void)platform::force_foreground(desktop.windows(), desktop.threads(), *window);
  });
}

// The main window shown and brought to the front after a page's pick, on the event loop.
void bring_main_window_forward(Shell& app, os::Desktop& desktop) {
  (void)app.post([&app] {
    MainWindowRequest request;
    request.area = MainWindowRequest::Area::Library;
    show_main_window(app, request);
  });
  (void)app.post([&app, &desktop] {
    const auto window = app.window_handle(kMainWindowLabel);
    if (window && desktop.windows().get_foreground_window() != *window)
      (void)platform::force_foreground(desktop.windows(), desktop.threads(), *window);
  });
}

// The bridge, the windows' processes and the page's content window, over the desktop.
PickPageReach pick_page_reach(Shell& app, os::Desktop& desktop, const std::shared_ptr<AppState>& state) {
  PickPageReach reach;
  const std::shared_ptr<platform::ForegroundApps> apps = state->platform ? state->platform->foreground_apps : nullptr;
  if (!apps) return reach;
  reach.bridge = [&app]() -> std::shared_ptr<BridgeState> { return app.state().find<BridgeRecord>(); };
  reach.foreground_window = [apps] { return apps->foreground_window(); };
  reach.process_of_window = [apps](std::uint64_t window) { return apps->process_of_window(window); };
  reach.find_caret_child = [&desktop](std::uint64_t window) -> std::optional<CaretChild> {
    const auto content = platform::page_content_of(desktop.windows(), window);
    if (!content) return std::nullopt;
    return CaretChild{content->window, content->rect};
  };
  reach.window_context = [&desktop, facts = std::make_shared<const platform::ForegroundAppFacts>(apps, desktop.windows())](
                             std::uint64_t window) { return platform::browser_window_context(desktop.windows(), window, *facts); };
  reach.now = [&clock = desktop.clock()] { return clock.steady_now(); };
  reach.sleep = [&clock = desktop.clock()](std::chrono::milliseconds how_long) { clock.sleep_for(how_long); };
  return reach;
}

FieldPickCallables pick_callables(const std::weak_ptr<AppState>& state, const std::weak_ptr<FieldAssistRecord>& record,
                                  const std::weak_ptr<platform::KeyCapture>& keys, const PickPageReach& page,
                                  std::uint32_t earlier_request) {
  FieldPickCallables callables;
  callables.window_filter = std::make_shared<std::function<std::uint8_t(std::uint64_t)>>(
      [state, record](std::uint64_t window) -> std::uint8_t {
        auto s = state.lock();
        auto r = record.lock();
        return s && r ? pick_window_kind(*r, *s, window) : 0;
      });
  callables.page_fields = std::make_shared<std::function<std::optional<platform::PageFieldAnswer>(std::uint64_t)>>(
      [state, page, earlier_request](std::uint64_t window) -> std::optional<platform::PageFieldAnswer> {
        if (state.expired()) return std::nullopt;
        return pick_page_fields(page, earlier_request, window);
      });
  callables.keep_open = std::make_shared<std::function<bool()>>([state, keys] {
    auto s = state.lock();
    if (!s) return false;
    if (auto k = keys.lock(); k && k->pick_state() == kPickStopping) return false;
    return assignments_allowed(*s);
  });
  return callables;
}

}  // namespace

void wire_field_pick(Shell& app, os::Desktop& desktop, const std::shared_ptr<AppState>& state, StateStore& records) {
  const auto record = records.find<FieldAssistRecord>();
  const auto key_record = records.find<KeyCaptureRecord>();
  if (!record || !key_record || !key_record->key_capture) return;
  const std::weak_ptr<platform::KeyCapture> keys = key_record->key_capture;
  const std::weak_ptr<NoticeRecord> notice = records.find<NoticeRecord>();
  auto driver = std::make_shared<FieldPickDriver>(FieldPickOverlaySystem{
      {desktop.windows(), desktop.gdi(), desktop.monitors(), desktop.clock()},
      desktop.threads(),
      {desktop.windows(), desktop.monitors(), desktop.clock(), desktop.automation(), desktop.com(), desktop.threads(),
       desktop.processes().get_current_process_id()}});

  FieldPickParts parts;
  parts.key_capture_active = [keys] {
    auto k = keys.lock();
    return k && k->key_capture_active();
  };
  parts.begin_pick_capture = [keys] {
    auto k = keys.lock();
    return k && k->begin_field_pick();
  };
  parts.pick_capture_state = [keys] {
    auto k = keys.lock();
    return k ? k->pick_state() : kPickStopping;
  };
  parts.pick_capture_ready = [keys] {
    if (auto k = keys.lock()) k->field_pick_ready();
  };
  parts.end_pick_capture = [keys] {
    if (auto k = keys.lock()) k->end_field_pick();
  };
  parts.minimise_main_window = [&app]() -> std::expected<void, std::string> {
    const auto window = app.window_handle(kMainWindowLabel);
    auto main = app.state().find<MainWindowRecord>();
    if (!window || !main || !main->frame) return {};
    if (auto done = main->frame->minimize(*window); !done) return std::unexpected(platform_error_text(done.error()));
    return {};
  };
  parts.bring_main_window_back = [&app, &desktop] { bring_main_back(app, desktop); };
  parts.show_pick_hint = [notice](PickToast toast) {
    auto n = notice.lock();
    if (!n) return;
    Toast shown{toast.key};
    shown.args = std::move(toast.args);
    post_notice_pick_hint(n, std::move(shown));
  };
  parts.clear_pick_hint = [notice] {
    if (auto n = notice.lock()) post_notice_clear_pick(n);
  };
  parts.set_pick_hint_collapsed = [notice](bool collapsed) {
    if (auto n = notice.lock()) set_pick_hint_collapsed(n, collapsed);
  };
  parts.read_pick = [reader = state->platform ? state->platform->urgent_reader : nullptr](
                        platform::PickRequest request,
                        const std::function<void()>& meanwhile) -> std::optional<platform::PickReading> {
    if (!reader) return std::nullopt;
    return platform::request_field_pick(*reader, request, meanwhile);
  };
  const std::weak_ptr<AppState> weak_state = state;
  const std::weak_ptr<FieldAssistRecord> weak_record = record;
  parts.page = pick_page_reach(app, desktop, state);
  parts.bring_main_window_forward = [&app, &desktop] { bring_main_window_forward(app, desktop); };
  parts.start_overlay = [driver, weak_state, weak_record, keys, &desktop, page = parts.page](std::uint32_t earlier) {
    auto s = weak_state.lock();
    const AccentChoice accent = s && s->settings ? s->settings->current_settings().accent : AccentChoice{};
    std::optional<Rgb> system;
    if (auto colour = platform::theme_accent_color(desktop.registry())) system = Rgb{colour->red, colour->green, colour->blue};
    return driver->run_field_pick_overlay(pick_callables(weak_state, weak_record, keys, page, earlier),
                                          pick_ring_colour(accent, system));
  };
  parts.pause_scan = [](std::optional<Moment> until) { platform::field_scan_state().set_scan_pause_until(until); };

  // The pick's result and the removed field assignments are aged on the clock field assist runs on.
  if (auto assignments = records.find<AssignmentsRecord>())
    assignments->monotonic_now = [&clock = desktop.clock()] { return clock.steady_now(); };
  auto pick = std::make_shared<FieldPick>(
      app, [weak_state] { return weak_state.lock(); }, record, records.find<AssignmentsRecord>(), std::move(parts));
  install_field_pick(*record, pick);
  // The exit ends a running pick (its overlay thread and capture) and the scan thread while the
  // desktop is still there.
  state->run->add_stop_step([pick, driver] {
    pick->end_for_exit();
    driver->stop();
  });
}

}  // namespace qm::app
