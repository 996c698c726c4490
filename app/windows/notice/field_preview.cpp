#include "app/windows/notice/field_preview.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/windows/notice/notice_window.h"
#include "core/keys/field_key.h"
#include "core/settings/settings_store.h"
#include "core/store/clips/clip.h"
#include "core/store/sqlite_clip_store.h"
#include "platform/window/window_style.h"

namespace qm::app {

namespace {

constexpr auto kFieldHold = std::chrono::milliseconds(500);

std::uint32_t held_u32(std::size_t value) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

void reply(const std::shared_ptr<FieldAssistRecord>& assist, FieldAssistReply message) {
  if (assist && assist->seams.channel) (void)assist->seams.channel(std::move(message));
}

// The steps every preview shares; the number it was shown under, none when it was not.
std::optional<std::uint64_t> show_preview(PreviewRequest& request, bool current,
                                          const std::function<void(std::uint64_t)>& bookkeeping) {
  NoticeRecord& state = *request.notice;
  {
    std::lock_guard lock(state.page_lock);
    if (!state.page_ready) return std::nullopt;
  }
  if (!current) return std::nullopt;
  auto window = notice_window(state);
  if (!window) return std::nullopt;
  apply_notice_window_style(state, *window);
  unclip_notice_window(state, *window);
  state.hovered.store(false);
  if (auto done = state.styles->set_window_click_through(*window, true); !done)
    notice_log().warn("the preview does not let clicks through: {}", platform_error_text(done.error()));
  if (!position_notice_window(state, *window, request.rect)) return std::nullopt;
  apply_preview_capture(state, *window);
  const std::uint64_t n = state.sequence.fetch_add(1) + 1;
  state.preview_token.store(n);
  bookkeeping(n);
  request.preview.showing = n;
  emit_notice_preview(state, request.preview);
  if (state.styles->is_window(*window)) (void)state.styles->show_window_no_activate(*window);
  else notice_log().warn("showing the preview failed: {}", fmt::format("{:#x} is not a window", *window));
  return n;
}

// The default label: the title, else the text.
ClipLabel default_label(const Clip& clip) {
  if (clip.masked) return {ClipLabel::Kind::Masked, {}, clip.masked_by};
  if (clip.title && !clip.title->empty()) return {ClipLabel::Kind::Title, *clip.title, {}};
  return {ClipLabel::Kind::Text, clip.content, {}};
}

void call(const std::function<void()>& seam) {
  if (seam) seam();
}

void hide_offer(FieldAssistRecord& assist) {
  call(assist.seams.withdraw_trigger_offer);
  call(assist.seams.reset_field_search_pick);
}

void show_offered_clip(FieldAssistRecord& assist, Shell& app, std::uint32_t total) {
  FieldAssistSeams& seams = assist.seams;
  call(seams.withdraw_trigger_offer);
  if (seams.field_assignments_allowed && !seams.field_assignments_allowed()) {
    call(seams.end_field_offer);
    return;
  }
  FieldOffer& s = assist.offer;
  std::string field_key;
  std::optional<core::ScreenRect> anchor;
  Id clip_id;
  std::uint32_t index = 0;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(s.lock);
    if (s.state != FieldOfferState::Showing) return;
    if (s.lead && s.index == 0) return;
    const std::uint32_t e = s.index - (s.lead ? 1 : 0);
    if (e >= s.candidates.size()) return;
    field_key = s.field_key;
    anchor = s.anchor;
    clip_id = s.candidates[e];
    index = s.index;
    generation = s.generation;
  }
  auto state = app.state().find<AppState>();
  const AppSettings settings = state && state->settings ? state->settings->current_settings() : AppSettings{};
  std::optional<Clip> clip;
  if (state && state->store)
    if (auto read = state->store->get_clip(clip_id); read && *read) clip = std::move(**read);
  if (!clip) {
    call(seams.end_field_offer);
    return;
  }
  std::optional<ClipLabel> label = seams.clip_search_label ? seams.clip_search_label(*clip) : default_label(*clip);
  std::optional<core::ScreenRect> rect = seams.trigger_preview_anchor ? seams.trigger_preview_anchor(anchor) : anchor;
  if (!label || !rect) {
    call(seams.end_field_offer);
    return;
  }
  {
    std::lock_guard lock(s.lock);
    if (s.state != FieldOfferState::None && s.field_key == field_key) s.preview_requested = true;
  }
  {
    std::lock_guard lock(s.hold_lock);
    s.held_field.emplace(field_key, std::chrono::steady_clock::now() + kFieldHold);
  }
  FieldPreview preview;
  preview.text = std::move(*label);
  preview.accept_key = field_key_names(accept_key_in_force(settings.field_accept_key));
  preview.toggle_key = field_key_names(toggle_key_in_force(settings.field_toggle_key));
  preview.announce = Announcement::Shown;
  if (total > 1) preview.position.emplace(held_u32(std::size_t{index} + 1), total);
  auto notice = app.state().find<NoticeRecord>();
  if (!notice) return;
  auto held = app.state().find<FieldAssistRecord>();
  OfferPreviewRequest request{{std::move(preview), *rect, notice, held}, field_key, generation};
  post_notice_job(notice, [request = std::move(request)](NoticeRecord&) mutable { show_offer_preview(std::move(request)); });
}

void show_offer_lead(FieldAssistRecord& assist, Shell& app) {
  FieldOffer& s = assist.offer;
  std::optional<std::string> lead_text;
  std::uint64_t window = 0;
  {
    std::lock_guard lock(s.lock);
    if (s.state == FieldOfferState::None) return;
    lead_text = s.lead_text;
    window = s.field_window;
  }
  auto state = app.state().find<AppState>();
  const AppSettings settings = state && state->settings ? state->settings->current_settings() : AppSettings{};
  std::string trigger = settings.field_search_trigger;
  trigger.erase(0, trigger.find_first_not_of(" \t\r\n"));
  trigger.erase(trigger.find_last_not_of(" \t\r\n") + 1);
  const bool has_trigger = !trigger.empty() && settings.field_search_mode != FieldSearchMode::Hotkey;
  const bool triggers = !assist.seams.typed_triggers_allowed || assist.seams.typed_triggers_allowed();
  const bool lead_is_trigger = has_trigger && triggers && lead_text == trigger;
  const bool rearmed = window != 0 && assist.seams.rearm_typing_watch && assist.seams.rearm_typing_watch(window, lead_is_trigger);
  if (rearmed && assist.seams.offer_typed_trigger && assist.seams.offer_typed_trigger(window)) return;
  {
    std::lock_guard lock(s.lock);
    if (s.state == FieldOfferState::None) return;
    drop_offer_lead(s);
  }
  notice_field_offer(assist, app, false);
}

}  // namespace

bool answer_pick_waiter(FieldPickWaiters& registry, std::string_view key, std::string value) {
  FieldPickWaiters::Waiter waiter;
  {
    std::lock_guard lock(registry.lock);
    auto it = registry.waiters.find(key);
    if (it == registry.waiters.end()) return false;
    waiter = it->second;
  }
  return waiter && waiter({std::move(value), false});
}

json::Json field_preview_json(const FieldPreview& preview) {
  json::Json out = json::Json::object();
  out["showing"] = preview.showing;
  out["acceptKey"] = preview.accept_key;
  out["toggleKey"] = preview.toggle_key;
  out["text"] = clip_label_json(preview.text);
  out["announce"] = announcement_text(preview.announce);
  if (preview.position) out["position"] = {{"index", preview.position->first}, {"count", preview.position->second}};
  if (preview.search) {
    json::Json hits = json::Json::array();
    for (const ClipLabel& hit : preview.search->hits) hits.push_back(clip_label_json(hit));
    out["search"] = {{"hits", std::move(hits)}, {"selected", preview.search->selected},
                     {"emptyQuery", preview.search->empty_query}, {"above", preview.search->above}};
  }
  return out;
}

void emit_notice_preview(NoticeRecord& state, const FieldPreview& preview) {
  if (state.app) (void)state.app->emit(EventTarget::to("notice"), "notice:preview", field_preview_json(preview));
}

void post_notice_preview(const std::shared_ptr<NoticeRecord>& state, TriggerPreviewRequest request) {
  post_notice_job(state, [request = std::move(request)](NoticeRecord&) mutable { show_notice_preview(std::move(request)); });
}

void show_notice_preview(TriggerPreviewRequest request) {
  const auto& assist = request.request.assist;
  const bool current = assist && assist->seams.current_trigger_offer &&
                       assist->seams.current_trigger_offer() == request.offer;
  const auto shown = show_preview(request.request, current, [&](std::uint64_t n) {
    reply(assist, TriggerPreviewReply{request.id, true, n});
  });
  if (!shown) reply(assist, TriggerPreviewReply{request.id, false, 0});
}

void show_offer_preview(OfferPreviewRequest request) {
  const auto& assist = request.request.assist;
  std::optional<std::string> watched;
  if (assist && assist->seams.watched_field_key) watched = assist->seams.watched_field_key();
  const bool current = watched && *watched == request.field_key;
  const auto shown = show_preview(request.request, current, [&](std::uint64_t n) {
    reply(assist, OfferPreviewReply{request.field_key, true, n, request.generation});
  });
  if (!shown) reply(assist, OfferPreviewReply{request.field_key, false, 0, request.generation});
}

void show_notice_preview_task(SearchPreviewRequest request) {
  const auto& assist = request.request.assist;
  const bool current = assist && assist->search.generation.load() == request.generation;
  std::shared_ptr<NoticeRecord> notice = request.request.notice;
  (void)show_preview(request.request, current, [&](std::uint64_t n) {
    if (assist->search.generation.load() == request.generation) {
      std::lock_guard lock(assist->search.preview_lock);
      assist->search.preview_number = n;
      return;
    }
    // The search moved on meanwhile: the preview just shown goes again.
    post_notice_clear(notice, n);
  });
}

void notice_field_offer(FieldAssistRecord& assist, Shell& app, bool advance) {
  enum class Next { Nothing, Hide, Clip, Lead } next = Next::Nothing;
  std::uint32_t total = 0;
  {
    FieldOffer& s = assist.offer;
    std::lock_guard lock(s.lock);
    if (s.state == FieldOfferState::None) return;
    total = held_u32(s.candidates.size() + (s.lead ? 1 : 0));
    if (advance && s.state == FieldOfferState::Showing) {
      if (s.index + 1 < total) {
        ++s.index;
        next = Next::Clip;
      } else {
        s.state = FieldOfferState::Offered;
        next = Next::Hide;
      }
    } else {
      s.state = total > 0 ? FieldOfferState::Showing : FieldOfferState::Offered;
      s.index = 0;
      next = s.lead ? Next::Lead : total > 0 ? Next::Clip : Next::Hide;
    }
  }
  switch (next) {
    case Next::Nothing: return;
    case Next::Hide: hide_offer(assist); return;
    case Next::Clip: show_offered_clip(assist, app, total); return;
    case Next::Lead: show_offer_lead(assist, app); return;
  }
}

void end_pick_session(FieldAssistRecord& assist, Shell& app) {
  std::optional<FieldSearchRecord::PendingCapture> taken;
  {
    std::lock_guard lock(assist.search.lock);
    taken = std::exchange(assist.search.pending, std::nullopt);
  }
  if (!taken) return;
  if (assist.seams.stop_search_capture) assist.seams.stop_search_capture(taken->capture_token);
  notice_take_pending(assist, app);
}

void notice_take_pending(FieldAssistRecord& assist, Shell& app) {
  assist.search.counter.store(0);
  std::optional<std::pair<std::string, std::string>> waiting;
  {
    std::lock_guard lock(assist.pick_waiters.lock);
    waiting = std::exchange(assist.pick_waiters.pending, std::nullopt);
  }
  if (waiting) (void)answer_pick_waiter(assist.pick_waiters, waiting->first, std::move(waiting->second));
  std::optional<std::uint64_t> number;
  {
    std::lock_guard lock(assist.search.preview_lock);
    number = std::exchange(assist.search.preview_number, std::nullopt);
  }
  if (number)
    if (auto notice = app.state().find<NoticeRecord>()) post_notice_clear(notice, *number);
}

}  // namespace qm::app
