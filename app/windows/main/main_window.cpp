#include "app/windows/main/main_window.h"

#include <chrono>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/windows/notice/notice_timers.h"
#include "base/log.h"
#include "core/placement/main_window_place.h"
#include "core/settings/settings_error.h"
#include "core/settings/settings_store.h"
#include "platform/screen/screen_monitors.h"
#include "platform/window/window_frame.h"
#include "platform/window/window_style.h"

namespace qm::app {

namespace {

constexpr auto kFallbackWait = std::chrono::milliseconds(200);

log::Logger& reveal_log() { return log::get("quillmere_lib::main_reveal"); }

json::Json navigation_json(const MainWindowRequest::Navigation& route) {
  json::Json out = json::Json::object();
  out["section"] = kSettingsSectionNames[static_cast<std::size_t>(route.section)];
  if (route.intent) out["intent"] = kSettingsIntentNames[static_cast<std::size_t>(*route.intent)];
  return out;
}

void emit(Shell& app, std::optional<std::string> to, std::string_view event, const json::Json& payload) {
  (void)app.emit(to ? EventTarget::to(std::move(*to)) : EventTarget::all(), event, payload);
}

// Cloaks the window for its reveal, transitions off first; false (transitions back on) when the
// cloak is refused, and the window then shows ahead of its page.
bool cloak_for_reveal(MainWindowRecord& record, std::uint64_t window) {
  if (auto off = record.styles->disable_window_transitions(window); !off)
    reveal_log().debug("the main window keeps Windows' transitions as it opens: {}", platform_error_text(off.error()));
  if (auto cloaked = record.styles->set_window_cloak(window, true); !cloaked) {
    // Without a compositing manager every cloak is refused, which the start said once.
    reveal_log().log(platform::composition_disabled(cloaked.error()) ? log::Level::kDebug : log::Level::kWarn,
                     "the main window shows ahead of its page: {}", platform_error_text(cloaked.error()));
    (void)record.styles->enable_window_transitions(window);
    return false;
  }
  return true;
}

std::uint64_t arm_reveal(MainWindowRecord& record) {
  MainRevealState& reveal = record.reveal;
  std::lock_guard lock(reveal.mutex);
  reveal.cloaked = true;
  if (!reveal.awaited) reveal.started = record.timers ? record.timers->now() : std::chrono::steady_clock::now();
  reveal.awaited = ++reveal.last_showing;
  return *reveal.awaited;
}

// A hidden window whose title bar is off every monitor comes back centred on the nearest one.
void centre_if_unreachable(MainWindowRecord& record, std::uint64_t window) {
  if (!record.screen || !record.frame) return;
  const auto rect = record.styles->window_rect(window);
  const std::vector<core::MonitorArea> monitors = record.screen->list_monitors();
  if (!rect || monitors.empty() || core::title_bar_on_a_monitor(*rect, monitors)) return;
  auto nearest = record.screen->monitor_for_window(window);
  const core::ScreenRect area = nearest ? nearest->work_area : monitors.front().work_area;
  const core::ScreenRect centred = core::centred_in(*rect, area);
  (void)record.frame->move_to(window, centred.x, centred.y);
}

}  // namespace

void MainWindowRecord::start_fallback(std::uint64_t showing) {
  if (!timers || !app) return;
  const auto deadline = timers->now() + kFallbackWait;
  std::lock_guard lock(fallback_mutex);
  if (stopped) return;
  std::erase_if(fallbacks, [](Fallback& f) {
    if (!f.done->load()) return false;
    f.thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread([shell = app, timers = timers, showing, deadline, done] {
      if (timers->sleep_until(deadline))
        (void)shell->post([shell, showing] { reveal_main_window(*shell, showing, kNoWordFromPage); });
      timers->job_done();
      done->store(true);
    });
    fallbacks.push_back({std::move(thread), std::move(done)});
  } catch (const std::system_error& error) {
    reveal_log().warn("the main window's reveal has no fallback: {}", error.what());
  }
}

void MainWindowRecord::stop_fallbacks() {
  std::vector<Fallback> ending;
  {
    std::lock_guard lock(fallback_mutex);
    stopped = true;
    ending = std::exchange(fallbacks, {});
  }
  if (timers && !ending.empty()) timers->stop();
  for (Fallback& f : ending) f.thread.join();
}

void show_main_window(Shell& app, const MainWindowRequest& request) {
  const auto window = app.window_handle(kMainWindowLabel);
  if (!window) {
    log::get("quillmere_lib::commands::window").error("main window is missing");
    return;
  }
  auto record = app.state().find<MainWindowRecord>();
  platform::WindowStyles* styles = record ? record->styles.get() : nullptr;

  std::optional<std::uint64_t> showing;
  bool was_hidden = false;
  if (record && styles) {
    bool cloaked = false;
    {
      std::lock_guard lock(record->reveal.mutex);
      cloaked = record->reveal.cloaked;
    }
    const bool visible = styles->window_visible(*window);
    const bool minimised = styles->window_minimised(*window).value_or(false);
    if (!visible || minimised || cloaked) {
      if (cloaked || cloak_for_reveal(*record, *window)) {
        showing = arm_reveal(*record);
        record->start_fallback(*showing);
      }
    }
  }
  if (styles && !styles->window_visible(*window)) {
    centre_if_unreachable(*record, *window);
    emit(app, std::string(kMainWindowLabel), "main:visible", true);
    was_hidden = true;
  }
  if (request.navigation) emit(app, std::nullopt, "settings:navigate", navigation_json(*request.navigation));
  if (request.area != MainWindowRequest::Area::None) {
    json::Json area = json::Json::object();
    area["area"] = request.area == MainWindowRequest::Area::Settings ? "settings" : "library";
    emit(app, std::nullopt, "main:show", area);
  }
  if (request.library_place) {
    json::Json place = json::Json::object();
    place["place"] = *request.library_place;
    emit(app, std::string(kMainWindowLabel), "library:open", place);
  }
  if (showing) {
    json::Json reveal = json::Json::object();
    reveal["showing"] = *showing;
    emit(app, std::string(kMainWindowLabel), "main:reveal", reveal);
  }
  if (!styles) return;
  if (was_hidden) (void)styles->show_window(*window);
  if (styles->window_minimised(*window).value_or(false) && record->frame) (void)record->frame->restore(*window);
  (void)styles->request_foreground(*window);
}

void restore_main_window_transitions(MainWindowRecord& record, std::uint64_t window) {
  if (!record.styles) return;
  if (auto uncloaked = record.styles->set_window_cloak(window, false); uncloaked) {
    std::lock_guard lock(record.reveal.mutex);
    record.reveal.cloaked = false;
  } else {
    reveal_log().error("the main window stays cloaked: {}", platform_error_text(uncloaked.error()));
  }
  if (auto on = record.styles->enable_window_transitions(window); !on)
    reveal_log().debug("the main window stays without Windows' transitions: {}", platform_error_text(on.error()));
}

void reveal_main_window(Shell& app, std::uint64_t showing, std::string_view reason) {
  auto record = app.state().find<MainWindowRecord>();
  if (!record) return;
  std::optional<std::chrono::steady_clock::time_point> started;
  {
    std::lock_guard lock(record->reveal.mutex);
    if (!record->reveal.awaited || *record->reveal.awaited != showing) return;
    record->reveal.awaited.reset();
    started = std::exchange(record->reveal.started, std::nullopt);
  }
  const auto window = app.window_handle(kMainWindowLabel);
  if (!window) return;
  restore_main_window_transitions(*record, *window);
  long long ms = 0;
  if (started && record->timers)
    ms = std::chrono::duration_cast<std::chrono::milliseconds>(record->timers->now() - *started).count();
  reveal_log().info("main window on screen after {} ms, {}", ms, reason);
  if (record->frame && record->frame->foreground_window() != *window && record->styles)
    (void)record->styles->request_foreground(*window);
}

bool hide_main_window(Shell& app) {
  if (const auto window = app.window_handle(kMainWindowLabel)) {
    auto record = app.state().find<MainWindowRecord>();
    if (record && record->styles) {
      (void)record->styles->hide_window(*window);
      bool awaited = false;
      bool cloaked = false;
      {
        std::lock_guard lock(record->reveal.mutex);
        awaited = record->reveal.awaited.has_value();
        record->reveal.awaited.reset();
        cloaked = record->reveal.cloaked;
      }
      if (awaited || cloaked) restore_main_window_transitions(*record, *window);
    }
    emit(app, std::string(kMainWindowLabel), "main:visible", false);
    app.page_left(kMainWindowLabel);
  }
  auto state = app.state().find<AppState>();
  const bool welcome = state && state->run->take_welcome_pending();
  if (!welcome) return false;
  // The flag is set through the store's update: a save made since the last read is kept.
  if (state->settings && !state->settings->current_settings().welcome_completed) {
    auto saved = state->settings->update_settings([](AppSettings& settings) { settings.welcome_completed = true; });
    if (!saved)
      log::get("quillmere_lib::state").warn("the finished welcome page could not be recorded: {}",
                                            fmt_settings_error(saved.error()));
  }
  json::Json general = json::Json::object();
  general["section"] = "general";
  emit(app, std::nullopt, "settings:navigate", general);
  return true;
}

}  // namespace qm::app
