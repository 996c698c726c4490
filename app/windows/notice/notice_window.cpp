#include "app/windows/notice/notice_window.h"

#include <chrono>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/shell/shell.h"
#include "app/windows/notice/reminder_card.h"
#include "base/platform_error.h"
#include "core/placement/screen_geometry.h"
#include "platform/window/window_style.h"
#include "runtime/runtime.h"

namespace qm::app {

namespace {

constexpr std::string_view kNoticeLabel = "notice";
constexpr std::uint32_t kCaptureExclusionBuild = 19041;
constexpr auto kHoverLook = std::chrono::milliseconds(150);

void emit_to_notice(NoticeRecord& state, std::string_view event, const json::Json& payload) {
  if (state.app) (void)state.app->emit(EventTarget::to(std::string(kNoticeLabel)), event, payload);
}

std::string error_text(const PlatformError& error) { return platform_error_text(error); }

bool is_window(const NoticeRecord& state, std::uint64_t window) { return state.styles && state.styles->is_window(window); }

// A notice that replaces a field preview tells field assist so.
void replace_preview(NoticeRecord& state) {
  const std::uint64_t shown = state.preview_token.load();
  if (shown != 0 && shown == state.sequence.load() && state.preview_replaced) state.preview_replaced(shown);
}

bool hint_is_collapsible(const Toast& hint) {
  return hint.key == "toast.fieldPick.hint" || hint.key == "toast.fieldPick.wait";
}

std::chrono::milliseconds hide_wait(NoticeHideKind kind) {
  switch (kind) {
    case NoticeHideKind::Toast: return std::chrono::milliseconds(3200);
    case NoticeHideKind::ToastWithAction: return std::chrono::seconds(8);
    case NoticeHideKind::CopyConfirmation: return std::chrono::seconds(1);
  }
  return std::chrono::milliseconds(3200);
}

}  // namespace

json::Json notice_show_json(const NoticeShow& show) {
  json::Json out = json::Json::object();
  out["message"] = serialize_toast(show.message);
  out["corner"] = notice_corner_name(show.corner);
  if (show.sticky) out["sticky"] = true;
  if (show.hint) out["hint"] = true;
  if (show.collapsed) out["collapsed"] = true;
  return out;
}

bool post_notice_job(const std::shared_ptr<NoticeRecord>& state, std::function<void(NoticeRecord&)> job) {
  if (!state || !state->app) return false;
  auto posted = state->app->post([state, job = std::move(job)] { job(*state); });
  if (!posted) notice_log().warn("the notice window could not be reached: {}", posted.error());
  return posted.has_value();
}

void post_notice_toast(const std::shared_ptr<NoticeRecord>& state, Toast toast, std::optional<NoticePlacement> place) {
  post_notice_job(state, [toast = std::move(toast), place](NoticeRecord& s) { show_notice_toast(s, toast, place); });
}

void post_notice_clear(const std::shared_ptr<NoticeRecord>& state, std::uint64_t number) {
  post_notice_job(state, [number](NoticeRecord& s) { clear_notice_job(s, number); });
}

void post_notice_pick_hint(const std::shared_ptr<NoticeRecord>& state, Toast hint) {
  state->pick_hint.set(std::move(hint));
  post_notice_job(state, [](NoticeRecord& s) { show_pick_hint_job(s); });
}

void post_notice_clear_pick(const std::shared_ptr<NoticeRecord>& state) {
  if (!state->pick_hint.take()) return;
  post_notice_job(state, [](NoticeRecord& s) { clear_pick_hint_job(s); });
}

void set_pick_hint_collapsed(const std::shared_ptr<NoticeRecord>& state, bool collapsed) {
  if (state->bar_collapsed.exchange(collapsed) == collapsed) return;
  post_notice_job(state, [](NoticeRecord& s) { notice_pick_hint_again(s); });
}

void post_notice_refresh(const std::shared_ptr<NoticeRecord>& state) {
  post_notice_job(state, [](NoticeRecord& s) { refresh_reminder_card(s); });
}

void notice_page_ready(const std::shared_ptr<NoticeRecord>& state) {
  std::optional<std::pair<Toast, std::optional<NoticePlacement>>> pending;
  {
    std::lock_guard lock(state->page_lock);
    state->page_ready = true;
    pending = std::exchange(state->pending_toast, std::nullopt);
  }
  if (pending) post_notice_toast(state, std::move(pending->first), pending->second);
}

std::optional<std::uint64_t> notice_window(const NoticeRecord& state) {
  auto window = state.app ? state.app->window_handle(kNoticeLabel) : std::nullopt;
  if (!window || !state.styles) {
    notice_log().error("notice window is missing");
    return std::nullopt;
  }
  return window;
}

void apply_notice_window_style(NoticeRecord& state, std::uint64_t window) {
  if (auto done = state.styles->set_window_no_activate_tool(window); !done)
    notice_log().warn("notice window style not applied: {}", error_text(done.error()));
}

void reset_notice_capture(NoticeRecord& state, std::uint64_t window) {
  if (!is_window(state, window)) return;
  if (!state.styles->set_display_affinity(window, true))
    notice_log().debug("the notice window's capture setting was not reset");
}

void unclip_notice_window(NoticeRecord& state, std::uint64_t window) {
  if (auto done = state.styles->set_round_region(window, std::nullopt); !done)
    notice_log().warn("the notice window is still clipped to the reminder card: {}", error_text(done.error()));
}

bool position_notice_window(NoticeRecord& state, std::uint64_t window, const core::ScreenRect& r) {
  if (auto done = state.styles->move_window_dpi(window, r.x, r.y, r.width, r.height); !done) {
    notice_log().warn("positioning the notice window failed: {}", error_text(done.error()));
    return false;
  }
  return true;
}

void hide_notice(NoticeRecord& state) {
  if (auto window = notice_window(state)) {
    if (auto done = state.styles->hide_window(*window); !done)
      notice_log().debug("hiding the notice window failed: {}", error_text(done.error()));
  }
  emit_to_notice(state, "notice:hidden", nullptr);
}

void emit_notice_clear(NoticeRecord& state, std::uint64_t number) { emit_to_notice(state, "notice:clear", number); }

void emit_notice_show(NoticeRecord& state, const NoticeShow& show) {
  emit_to_notice(state, "notice:show", notice_show_json(show));
}

void place_toast_fallback(NoticeRecord& state, std::uint64_t window) {
  if (auto last = state.last_toast_place.get()) {
    (void)position_notice_window(state, window, *last);
    return;
  }
  auto current = state.styles->window_rect(window);
  if (!current) return;
  const std::uint32_t dpi = state.styles->window_dpi(window);
  (void)position_notice_window(state, window,
                               {current->x, current->y, core::scale_dip(430, dpi), core::scale_dip(140, dpi)});
}

void apply_preview_capture(NoticeRecord& state, std::uint64_t window) {
  const bool assisted = state.styles->magnifier_running() || state.styles->screen_reader_reported().value_or(false);
  if (!is_window(state, window)) return;
  if (assisted) {
    if (!state.styles->set_display_affinity(window, true))
      notice_log().debug("the notice window's capture setting was not reset");
    return;
  }
  const std::uint32_t build = state.windows_build ? state.windows_build() : 0;
  if (build >= kCaptureExclusionBuild) (void)state.styles->set_display_affinity(window, false);
}

void show_notice_toast(NoticeRecord& state, const Toast& toast, const std::optional<NoticePlacement>& place) {
  auto window = notice_window(state);
  if (!window) return;
  replace_preview(state);
  apply_notice_window_style(state, *window);
  unclip_notice_window(state, *window);
  reset_notice_capture(state, *window);
  if (auto done = state.styles->set_window_click_through(*window, false); !done)
    notice_log().warn("the notice window still lets clicks through: {}", error_text(done.error()));
  state.hovered.store(false);
  NoticeCorner corner = state.corner.get();
  if (place && position_notice_window(state, *window, place->rect)) {
    state.last_toast_place.set(place->rect);
    corner = place->corner;
    state.corner.set(corner);
  } else {
    place_toast_fallback(state, *window);
  }
  const bool action = toast_has_action(toast);
  const std::uint64_t n = state.sequence.fetch_add(1) + 1;
  emit_notice_show(state, {toast, corner});
  if (!is_window(state, *window)) {
    notice_log().warn("showing the notice window failed: {}", fmt::format("{:#x} is not a window", *window));
    return;
  }
  (void)state.styles->show_window_no_activate(*window);
  schedule_notice_hide(state.shared_from_this(), action ? NoticeHideKind::ToastWithAction : NoticeHideKind::Toast, n);
}

void show_copy_confirmation(NoticeRecord& state, std::optional<std::uint64_t> popup_window, const core::ScreenRect& rect) {
  if (popup_window && state.styles && state.styles->window_visible(*popup_window)) return;
  auto window = notice_window(state);
  if (!window) return;
  replace_preview(state);
  apply_notice_window_style(state, *window);
  unclip_notice_window(state, *window);
  reset_notice_capture(state, *window);
  state.hovered.store(false);
  if (auto done = state.styles->set_window_click_through(*window, true); !done)
    notice_log().warn("the copy confirmation does not let clicks through: {}", error_text(done.error()));
  (void)position_notice_window(state, *window, rect);
  const std::uint64_t n = state.sequence.fetch_add(1) + 1;
  state.copied_token.store(n);
  if (state.app) {
    if (auto emitted = state.app->emit(EventTarget::to(std::string(kNoticeLabel)), "notice:copied", n); !emitted)
      notice_log().warn("showing the copy confirmation failed: {}", emitted.error());
  }
  if (!is_window(state, *window)) {
    notice_log().warn("showing the copy confirmation failed: {}", fmt::format("{:#x} is not a window", *window));
    return;
  }
  (void)state.styles->show_window_no_activate(*window);
  schedule_notice_hide(state.shared_from_this(), NoticeHideKind::CopyConfirmation, n);
}

bool show_notice(NoticeRecord& state) {
  auto hint = state.pick_hint.get();
  if (!hint) return false;
  auto window = notice_window(state);
  if (!window) return false;
  replace_preview(state);
  apply_notice_window_style(state, *window);
  reset_notice_capture(state, *window);
  if (auto done = state.styles->set_window_click_through(*window, false); !done)
    notice_log().warn("the pick's bar lets clicks through: {}", error_text(done.error()));
  state.hovered.store(false);
  const NoticeCorner corner = state.corner.get();
  const bool collapsed = state.bar_collapsed.load() && hint_is_collapsible(*hint);

  auto bar = state.place_pick_bar ? state.place_pick_bar() : std::nullopt;
  if (bar && position_notice_window(state, *window, *bar)) {
    const double s = bar->width / static_cast<double>(core::kPickBarWidthDip);
    platform::RoundRegion region{core::round_px(22 * s), core::round_px(10 * s), core::round_px(564 * s), core::round_px(44 * s), core::round_px(22 * s)};
    if (collapsed) {
      region.x = core::round_px(234 * s);
      region.width = core::round_px(140 * s);
    }
    if (auto done = state.styles->set_round_region(*window, region); !done)
      notice_log().warn("the pick's window is not clipped to its bar: {}", error_text(done.error()));
  } else {
    unclip_notice_window(state, *window);
    if (auto done = state.styles->set_window_topmost(*window); !done)
      notice_log().warn("the hint could not be raised over the pick's overlay: {}", error_text(done.error()));
  }
  const std::uint64_t n = state.sequence.fetch_add(1) + 1;
  state.hint_token.store(n);
  emit_notice_show(state, {*hint, corner, true, true, collapsed});
  if (!is_window(state, *window)) {
    notice_log().warn("showing the hint failed: {}", fmt::format("{:#x} is not a window", *window));
    return false;
  }
  (void)state.styles->show_window_no_activate(*window);
  return true;
}

void apply_notice_state(NoticeRecord& state, std::uint64_t number) {
  const bool hint = state.pick_hint.get().has_value();
  std::size_t due = 0;
  {
    std::lock_guard lock(state.reminder_lock);
    due = state.due_reminders.size();
  }
  const bool popup = state.popup_visible && state.popup_visible();
  if (hint) {
    if (!show_notice(state)) hide_notice(state);
    return;
  }
  if (!popup && !state.quiet.load() && due > 0) {
    if (!show_reminder_card(state, true, number)) hide_notice(state);
    return;
  }
  hide_notice(state);
}

void clear_notice_job(NoticeRecord& state, std::uint64_t number) {
  const std::uint64_t preview = state.preview_token.load();
  const std::uint64_t current = state.sequence.load();
  if (preview == 0 || preview != current || number != current) return;
  const std::uint64_t next = state.sequence.fetch_add(1) + 1;
  emit_notice_clear(state, number);
  apply_notice_state(state, next);
}

void clear_pick_hint_job(NoticeRecord& state) {
  const std::uint64_t hint = state.hint_token.load();
  if (hint == 0 || hint != state.sequence.load()) return;
  const std::uint64_t next = state.sequence.fetch_add(1) + 1;
  emit_notice_clear(state, next - 1);
  apply_notice_state(state, next);
}

void show_pick_hint_job(NoticeRecord& state) {
  if (!show_notice(state)) notice_log().warn("the hint of the pick could not be shown");
}

void notice_pick_hint_again(NoticeRecord& state) {
  const std::uint64_t hint = state.hint_token.load();
  if (!state.pick_hint.get() || hint == 0 || hint != state.sequence.load()) return;
  if (!show_notice(state)) notice_log().warn("the hint of the pick could not be shown again");
}

void notice_hide_job(NoticeRecord& state, std::uint64_t number) {
  if (state.sequence.load() == number) apply_notice_state(state, number);
}

void schedule_notice_hide(const std::shared_ptr<NoticeRecord>& state, NoticeHideKind kind, std::uint64_t number) {
  // The deadline is taken now, not when the pool starts the wait, so the wait is as long as the
  // notice is on screen however busy the pool is.
  const auto timers = state->timers;
  const NoticeTimers::Instant deadline = timers->now() + hide_wait(kind);
  const bool hovering_keeps = kind != NoticeHideKind::CopyConfirmation;
  const bool posted = runtime::Runtime::shared().post_blocking([state, timers, deadline, hovering_keeps, number] {
    struct Done {
      NoticeTimers& timers;
      ~Done() { timers.job_done(); }
    } done{*timers};
    NoticeTimers::Instant at = deadline;
    if (!timers->sleep_until(at)) return;
    while (hovering_keeps && state->sequence.load() == number && state->hovered.load()) {
      at += kHoverLook;
      if (!timers->sleep_until(at)) return;
    }
    if (state->sequence.load() != number) return;
    post_notice_job(state, [number](NoticeRecord& s) { notice_hide_job(s, number); });
  });
  if (!posted) notice_log().debug("the notice window's timed hide was not scheduled: the runtime is stopping");
}

}  // namespace qm::app
