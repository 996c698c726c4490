#include "app/field_assist/field_pick.h"

#include "base/json/write.h"

#include <algorithm>
#include <array>

#include "app/bridge/page_fields.h"
#include "app/field_assist/field_assist_gates.h"
#include "app/field_assist/field_assist_log.h"
#include "app/field_assist/field_assist_loop.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "core/assignments/field_fingerprint.h"
#include "core/assignments/site_key.h"
#include "core/assignments/target_key.h"
#include "core/capture/site_matching.h"
#include "core/field_matching/field_matching.h"
#include "core/keys/field_key.h"
#include "core/settings/settings_store.h"
#include "core/store/assignments/assignment_listings.h"
#include "core/store/sqlite_clip_store.h"
#include "platform/key_capture/key_capture_state.h"

namespace qm::app {

namespace {

using namespace std::chrono_literals;

constexpr std::array<std::chrono::milliseconds, 3> kRetryAfter{300ms, 600ms, 1000ms};
constexpr std::uint8_t kCaptureStopping = 2;

template <typename... F>
struct PickVisitor : F... {
  using F::operator()...;
};

constexpr std::array<std::string_view, 9> kRefusalKeys{
    "toast.fieldPick.password",    "toast.fieldPick.notAField", "toast.fieldPick.noApplication",
    "toast.fieldPick.noDomain",    "toast.fieldPick.otherSite", "toast.fieldPick.unreadable",
    "toast.fieldPick.elevated",    "toast.fieldPick.excluded",  "toast.fieldPick.excludedSite"};

FieldRefusal refusal(FieldRefusalKind kind, std::string text = {}) { return {kind, std::move(text)}; }

FieldRefusal fingerprint_refusal(FingerprintRefusal refused) {
  switch (refused) {
    case FingerprintRefusal::NoApplication: return refusal(FieldRefusalKind::NoApplication);
    case FingerprintRefusal::NoDomain: return refusal(FieldRefusalKind::NoDomain);
    case FingerprintRefusal::OtherSite: return refusal(FieldRefusalKind::OtherSite);
    case FingerprintRefusal::Unreadable: return refusal(FieldRefusalKind::Unreadable);
  }
  return refusal(FieldRefusalKind::Unreadable);
}

// What one attempt came to.
struct Outcome {
  FieldRefusal refusal;  // Allowed with a field: found; Refused11: read again later
  std::unique_ptr<FocusedField> field = nullptr;
  bool alike = false;
};
Outcome only(FieldRefusal r) { return {std::move(r), nullptr, false}; }

Outcome reading_outcome(std::optional<platform::PickReading> reading) {
  if (!reading) return only(refusal(FieldRefusalKind::Unreadable));
  switch (reading->code) {
    case platform::PickCode::Picked:
      if (!reading->field) return only(refusal(FieldRefusalKind::Unreadable));
      return {refusal(FieldRefusalKind::Allowed), std::move(reading->field), reading->alike == 1};
    case platform::PickCode::PickPassword: return only(refusal(FieldRefusalKind::Password));
    case platform::PickCode::PickNotAField: return only(refusal(FieldRefusalKind::NotAField));
    case platform::PickCode::PickGone: return only(refusal(FieldRefusalKind::Unreadable));
    case platform::PickCode::PickRetry: return only(refusal(FieldRefusalKind::Refused11));
  }
  return only(refusal(FieldRefusalKind::Unreadable));
}

bool inside(const core::ScreenRect& r, std::int32_t x, std::int32_t y) {
  return x >= r.x && y >= r.y && std::int64_t{x} < std::int64_t{r.x} + r.width &&
         std::int64_t{y} < std::int64_t{r.y} + r.height;
}
bool inside_any(const std::vector<core::ScreenRect>& rects, std::int32_t x, std::int32_t y) {
  return std::ranges::any_of(rects, [&](const core::ScreenRect& r) { return inside(r, x, y); });
}

struct PagePoint {
  PickPointKind point;
  std::int32_t x, y;
  std::uint64_t attempt;
};

// Step 5 of an attempt, over a browser whose page the extension serves: what the page's own
// reports say of the point, or none when the reader is to read the window.
std::optional<Outcome> page_outcome(const FieldPickParts& parts, std::uint32_t earlier_request, std::uint64_t window,
                                    const PagePoint& at) {
  const std::shared_ptr<BridgeState> bridge = parts.page.bridge ? parts.page.bridge() : nullptr;
  const auto pid = bridge && parts.page.process_of_window ? parts.page.process_of_window(window) : std::nullopt;
  if (!pid) return std::nullopt;
  if (!bridge_has_live_page(*bridge, *pid)) {
    if (at.attempt == 0) (void)ask_pages_for_fields(*bridge, *pid);
    return std::nullopt;
  }
  const auto child = parts.page.find_caret_child ? parts.page.find_caret_child(window) : std::nullopt;
  std::unique_ptr<FocusedField> current;
  if (const auto reported = page_field_of_process(*bridge, *pid))
    if (auto described = page_field_context(parts.page, window, reported->field, reported->domain))
      current = std::make_unique<FocusedField>(std::move(*described));
  std::optional<platform::PageFieldAnswer> answer;
  if (const auto fields = pick_fields_of(*bridge, *pid, earlier_request))
    answer = page_field_answer(*fields, child ? child->rect : std::nullopt);

  const auto found_or_later = [&]() -> std::optional<Outcome> {
    if (at.attempt == 0) return only(refusal(FieldRefusalKind::Refused11));
    return std::nullopt;
  };
  if (at.point == PickPointKind::Focused) {
    if (current) return Outcome{refusal(FieldRefusalKind::Allowed), std::move(current), false};
    return found_or_later();
  }
  if (answer && inside_any(answer->passwords, at.x, at.y)) return only(refusal(FieldRefusalKind::Password));
  if (answer && inside_any(answer->frames, at.x, at.y)) return std::nullopt;
  if (!answer || inside_any(answer->fields, at.x, at.y)) {
    const auto& rect = current ? current->visible_rect : std::nullopt;
    if (rect && inside(core::ScreenRect{rect->left, rect->top, rect->width, rect->height}, at.x, at.y))
      return Outcome{refusal(FieldRefusalKind::Allowed), std::move(current), false};
    return found_or_later();
  }
  return only(refusal(FieldRefusalKind::NotAField));
}

json::Json target_keys(json::Json payload, const AssignmentTarget::Field& field) {
  payload["control"] = std::string(field_control_text(field.fingerprint.control));
  payload["label"] = field.label ? json::Json(*field.label) : json::Json(nullptr);
  payload["app"] = field.app;
  payload["domain"] = field.domain ? json::Json(*field.domain) : json::Json(nullptr);
  return payload;
}

}  // namespace

json::Json pick_toast_json(const PickToast& toast) {
  json::Json out = json::Json::object();
  out["key"] = toast.key;
  if (toast.args && toast.args->is_object() && !toast.args->empty()) out["args"] = *toast.args;
  return out;
}

PickToast pick_hint_toast(std::string_view toggle_key_text) {
  json::Json keys = json::Json::array();
  for (const std::string& part : field_key_names(toggle_key_in_force(toggle_key_text))) keys.push_back(part);
  return {"toast.fieldPick.hint", std::make_shared<const json::Json>(json::Json{{"keys", std::move(keys)}})};
}

PickToast pick_refusal_toast(const FieldRefusal& refused) {
  const auto index = static_cast<std::size_t>(refused.kind);
  if (index >= kRefusalKeys.size()) return {"toast.fieldPick.unreadable"};
  PickToast toast{std::string(kRefusalKeys[index])};
  if (refused.kind == FieldRefusalKind::Excluded)
    toast.args = std::make_shared<const json::Json>(json::Json{{"app", refused.text}});
  if (refused.kind == FieldRefusalKind::ExcludedSite)
    toast.args = std::make_shared<const json::Json>(json::Json{{"site", refused.text}});
  return toast;
}

std::string_view pick_cancel_reason_text(PickCancelReason reason) {
  switch (reason) {
    case PickCancelReason::User: return "user";
    case PickCancelReason::TimedOut: return "timedOut";
    case PickCancelReason::Interrupted: return "interrupted";
  }
  return "user";
}

std::string new_pick_id() {
  const std::string hex = id_text(Id::random_v4());
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

std::optional<std::vector<FieldAssignment>> assignments_for_payload(AppState& state) {
  if (!state.store) return std::nullopt;
  auto all = list_assignments(*state.store);
  if (!all) return std::nullopt;
  return std::move(*all);
}

json::Json build_picked_payload(AppState& state, const Id& clip_id, const std::string& pick_id,
                                const AssignmentTarget& target, bool alike) {
  return build_picked_payload(assignments_for_payload(state), clip_id, pick_id, target, alike);
}

json::Json build_picked_payload(const std::optional<std::vector<FieldAssignment>>& listed, const Id& clip_id,
                                const std::string& pick_id, const AssignmentTarget& target, bool alike) {
  json::Json payload = json::Json::object();
  payload["kind"] = "picked";
  payload["clipId"] = id_text(clip_id);
  payload["pick"] = pick_id;
  const AssignmentTarget::Field* field = target.field();
  if (field) payload = target_keys(std::move(payload), *field);
  const std::string key = assignment_target_key(target);
  // One read of the field assignments answers both: this clip's own, and every other clip's.
  bool already = false;
  bool taken = false;
  if (listed) {
    for (const FieldAssignment& entry : *listed) {
      if (assignment_target_key(entry.assignment.target) != key) continue;
      (entry.clip_id == clip_id ? already : taken) = true;
    }
  }
  payload["alike"] = alike;
  payload["already"] = already;
  payload["taken"] = taken;
  return payload;
}

FieldPick::FieldPick(Shell& app, std::function<std::shared_ptr<AppState>()> app_state,
                     std::weak_ptr<FieldAssistRecord> record, std::weak_ptr<AssignmentsRecord> assignments,
                     FieldPickParts parts)
    : app_(app),
      app_state_(std::move(app_state)),
      record_(std::move(record)),
      assignments_(std::move(assignments)),
      parts_(std::move(parts)) {}

std::optional<FieldPick::Reach> FieldPick::reach() const {
  Reach r{app_state_ ? app_state_() : nullptr, record_.lock(), assignments_.lock()};
  if (!r.state || !r.record) return std::nullopt;
  return r;
}

bool FieldPick::running() const {
  std::lock_guard lock(lock_);
  return pick_.has_value();
}

void FieldPick::capture_ready() {
  if (parts_.pick_capture_ready) parts_.pick_capture_ready();
}

bool FieldPick::capture_stopping() const {
  return parts_.pick_capture_state && parts_.pick_capture_state() == kCaptureStopping;
}

void FieldPick::set_pick_timer(std::optional<Moment> at) {
  if (auto record = record_.lock()) {
    std::lock_guard lock(record->timers_mutex);
    record->timers.pick_expires_at = at;
  }
}

void FieldPick::emit_field_pick_done(const json::Json& payload) {
  (void)app_.emit(EventTarget::to("settings"), "field-pick:done", payload);
}

void FieldPick::handle(FieldAssistEvent& event) {
  std::visit(PickVisitor{
                 [&](assist_event::BeginPick& begin) {
                   bool begun = false;
                   if (auto r = reach(); r && begin.abandoned) {
                     begun = begin_field_pick(begin.clip_id, *begin.abandoned);
                   }
                   if (begin.reply) (void)begin.reply(begun);
                 },
                 [&](assist_event::OfferKey& key) {
                   if (key.reason == platform::kSignalPickToggle) {
                     auto r = reach();
                     const auto front = r && r->record->parts.foreground_window ? r->record->parts.foreground_window()
                                                                               : std::nullopt;
                     attempt_field_pick(front.value_or(0), PickPointKind::Focused, 0, 0, 0);
                   } else if (key.reason == platform::kSignalPickEnded) {
                     const auto reason = static_cast<PickCancelReason>(std::min<std::uint8_t>(key.flag, 2));
                     cancel_field_pick(reason, reason != PickCancelReason::TimedOut);
                   } else if (key.reason == platform::kSignalPickForeground && running() && parts_.show_pick_hint) {
                     if (key.flag != 0) parts_.show_pick_hint(pick_refusal_toast(refusal(FieldRefusalKind::Elevated)));
                     else if (auto r = reach(); r && r->state->settings)
                       parts_.show_pick_hint(pick_hint_toast(r->state->settings->current_settings().field_toggle_key));
                   }
                 },
                 [&](assist_event::PickKey& click) {
                   attempt_field_pick(click.window, PickPointKind::AtPoint, click.x, click.y, 0);
                 },
                 [&](assist_event::PickClose& close) { cancel_field_pick(PickCancelReason::User, close.bring_back); },
                 [&](assist_event::PickDim& dim) {
                   std::lock_guard lock(lock_);
                   if (pick_ && pick_->overlay) pick_->overlay->dim(dim.dim != 0);
                 },
                 [&](assist_event::PageFieldNews& news) {
                   if (!running()) page_context_pick(news);
                 },
                 [&](assist_event::PopupShown&) { interrupt_and_forget(); },
                 [&](assist_event::WatchListCleared&) { interrupt_and_forget(); },
                 [](auto&) {},
             },
             event);
}

void FieldPick::interrupt_and_forget() {
  cancel_field_pick(PickCancelReason::Interrupted, false);
  if (auto assignments = assignments_.lock()) {
    std::lock_guard lock(assignments->pick_result_mutex);
    assignments->pick_result.reset();
  }
  if (auto record = record_.lock()) {
    std::lock_guard lock(record->timers_mutex);
    record->timers.pick_result_expires_at.reset();
  }
}

bool FieldPick::begin_field_pick(const Id& clip_id, std::atomic<std::uint8_t>& abandoned) {
  auto r = reach();
  if (!r) return false;
  AppState& state = *r->state;
  if (!assignments_allowed(state) || popup_visible(*r->record)) return false;
  if (parts_.key_capture_active && parts_.key_capture_active()) return false;
  if (!state.store) return false;
  auto clip = state.store->get_clip(clip_id);
  if (!clip || !*clip || (*clip)->kind != ClipKind::Text || !(*clip)->saved) return false;
  std::uint8_t waiting = 0;
  if (!abandoned.compare_exchange_strong(waiting, 1)) return false;

  end_field_offer(*r->record);
  cancel_field_pick(PickCancelReason::Interrupted, false);
  if (r->assignments) {
    std::lock_guard lock(r->assignments->pick_result_mutex);
    r->assignments->pick_result.reset();
  }
  if (parts_.minimise_main_window) {
    if (auto made_way = parts_.minimise_main_window(); !made_way)
      field_assist_log().warn("the main window could not make way for the pick: {}", made_way.error());
  }
  if (!parts_.begin_pick_capture || !parts_.begin_pick_capture()) {
    if (parts_.bring_main_window_back) parts_.bring_main_window_back();
    return false;
  }
  const std::shared_ptr<BridgeState> bridge = parts_.page.bridge ? parts_.page.bridge() : nullptr;
  const std::uint32_t earlier = bridge ? bridge->pick_counter.load() : 0;
  std::unique_ptr<FieldPickOverlay> overlay = parts_.start_overlay ? parts_.start_overlay(earlier) : nullptr;
  {
    std::lock_guard lock(lock_);
    pick_.emplace();
    pick_->clip_id = clip_id;
    pick_->overlay = std::move(overlay);
    pick_->earlier_request = earlier;
  }
  const AppSettings settings = state.settings ? state.settings->current_settings() : AppSettings{};
  if (parts_.set_pick_hint_collapsed) parts_.set_pick_hint_collapsed(settings.pick_bar_collapsed);
  if (parts_.show_pick_hint) parts_.show_pick_hint(pick_hint_toast(settings.field_toggle_key));
  return true;
}

void FieldPick::attempt_due() {
  std::uint64_t window = 0, attempt = 0;
  PickPointKind point = PickPointKind::Waiting;
  std::int32_t x = 0, y = 0;
  {
    std::lock_guard lock(lock_);
    if (!pick_ || pick_->point == PickPointKind::Waiting) return;
    window = pick_->target_window;
    point = pick_->point;
    x = pick_->x;
    y = pick_->y;
    attempt = pick_->attempt + 1;
  }
  attempt_field_pick(window, point, x, y, attempt);
}

void FieldPick::attempt_field_pick(std::uint64_t window, PickPointKind point, std::int32_t x, std::int32_t y,
                                   std::uint64_t attempt) {
  if (!running()) {
    if (!capture_stopping()) capture_ready();
    return;
  }
  auto r = reach();
  if (!r) return;
  AppState& state = *r->state;
  if (!assignments_allowed(state)) {
    cancel_field_pick(PickCancelReason::Interrupted, false);
    return;
  }
  auto now = [&] { return r->record->steady_now(); };
  if (attempt == 0 && parts_.pause_scan) parts_.pause_scan(now() + kPickScanPause);

  Outcome outcome = only(field_assist_app_allowed(*r->record, state, window));
  std::optional<Outcome> from_page;
  std::optional<std::vector<FieldAssignment>> listed;
  if (outcome.refusal.kind == FieldRefusalKind::Allowed) {
    std::uint32_t earlier = 0;
    {
      std::lock_guard lock(lock_);
      if (pick_) earlier = pick_->earlier_request;
    }
    from_page = page_outcome(parts_, earlier, window, {point, x, y, attempt});
  }
  if (from_page) {
    outcome = std::move(*from_page);
  } else if (outcome.refusal.kind == FieldRefusalKind::Allowed) {
    platform::PickRequest request{window, std::nullopt, attempt == 0};
    if (point == PickPointKind::AtPoint) request.point = platform::PickPoint{x, y};
    // The payload's store read needs nothing of the reading: it is made while the reader reads.
    outcome = reading_outcome(
        parts_.read_pick ? parts_.read_pick(request, [&] { listed = assignments_for_payload(state); }) : std::nullopt);
  }
  if (capture_stopping()) return;

  switch (outcome.refusal.kind) {
    case FieldRefusalKind::LeftAlone:
      if (parts_.pause_scan) parts_.pause_scan(std::nullopt);
      capture_ready();
      return;
    case FieldRefusalKind::Refused11: {
      if (attempt >= kRetryAfter.size()) return refuse_pick_attempt(refusal(FieldRefusalKind::Unreadable));
      Moment base = now();
      bool runs = false;
      {
        std::lock_guard lock(lock_);
        if (pick_) {
          if (attempt != 0 && pick_->point != PickPointKind::Waiting) base = pick_->first_attempt_at;
          pick_->first_attempt_at = base;
          pick_->target_window = window;
          pick_->attempt = attempt;
          pick_->point = point;
          pick_->x = x;
          pick_->y = y;
          runs = true;
        }
      }
      if (!runs) return;
      set_pick_timer(base + kRetryAfter[attempt]);
      if (attempt == 0 && parts_.show_pick_hint) parts_.show_pick_hint({"toast.fieldPick.wait"});
      return;
    }
    case FieldRefusalKind::Allowed: break;
    case FieldRefusalKind::NotAField:
      if (point == PickPointKind::AtPoint) return pick_missed_at_point(attempt != 0);
      return refuse_pick_attempt(outcome.refusal);
    default: return refuse_pick_attempt(outcome.refusal);
  }

  if (!outcome.field) return refuse_pick_attempt(refusal(FieldRefusalKind::Unreadable));
  const FocusedField& field = *outcome.field;
  if (field.page_key && state.settings) {
    const AppSettings settings = state.settings->current_settings();
    if (site_matches_any(settings.excluded_sites, *field.page_key))
      return refuse_pick_attempt(refusal(FieldRefusalKind::ExcludedSite, *field.page_key));
  }
  auto target = field_fingerprint_of(field, outcome.alike);
  if (auto* refused = std::get_if<FingerprintRefusal>(&target)) return refuse_pick_attempt(fingerprint_refusal(*refused));
  finish_field_pick(std::move(std::get<AssignmentTarget>(target)), outcome.alike, std::move(listed));
}

void FieldPick::end_attempt() {
  if (parts_.pause_scan) parts_.pause_scan(std::nullopt);
  {
    std::lock_guard lock(lock_);
    if (pick_) pick_->point = PickPointKind::Waiting;
  }
  set_pick_timer(std::nullopt);
}

void FieldPick::refuse_pick_attempt(const FieldRefusal& refused) {
  end_attempt();
  if (parts_.show_pick_hint) parts_.show_pick_hint(pick_refusal_toast(refused));
  if (!capture_stopping()) capture_ready();
}

void FieldPick::pick_missed_at_point(bool show_hint_again) {
  end_attempt();
  if (show_hint_again && parts_.show_pick_hint) {
    auto r = reach();
    const AppSettings settings = r && r->state->settings ? r->state->settings->current_settings() : AppSettings{};
    parts_.show_pick_hint(pick_hint_toast(settings.field_toggle_key));
  }
  if (!capture_stopping()) capture_ready();
}

std::optional<Id> FieldPick::end_pick_state() {
  std::optional<FieldPickState> ended;
  {
    std::lock_guard lock(lock_);
    ended.swap(pick_);
  }
  if (!ended) return std::nullopt;
  if (ended->overlay) ended->overlay->close();
  if (parts_.end_pick_capture) parts_.end_pick_capture();
  if (parts_.clear_pick_hint) parts_.clear_pick_hint();
  set_pick_timer(std::nullopt);
  return ended->clip_id;
}

void FieldPick::cancel_field_pick(PickCancelReason reason, bool bring_back) {
  const std::optional<Id> clip = end_pick_state();
  if (!clip) return;
  if (bring_back && parts_.bring_main_window_back) parts_.bring_main_window_back();
  json::Json payload = json::Json::object();
  payload["kind"] = "cancelled";
  payload["clipId"] = id_text(*clip);
  payload["reason"] = std::string(pick_cancel_reason_text(reason));
  emit_field_pick_done(payload);
}

void FieldPick::finish_field_pick(AssignmentTarget target, bool alike,
                                  std::optional<std::vector<FieldAssignment>> listed) {
  const std::optional<Id> clip = end_pick_state();
  if (!clip) return;
  auto r = reach();
  if (!r) return;
  const std::string pick_id = new_pick_id();
  if (!listed) listed = assignments_for_payload(*r->state);
  const json::Json payload = build_picked_payload(listed, *clip, pick_id, target, alike);
  const Moment now = r->record->steady_now();
  if (r->assignments) {
    std::lock_guard lock(r->assignments->pick_result_mutex);
    r->assignments->pick_result = PickResultSlot{pick_id, std::move(target), 0, std::nullopt, now, *clip};
  }
  {
    std::lock_guard lock(r->record->timers_mutex);
    r->record->timers.pick_result_expires_at = now + kFieldPickLife;
  }
  if (parts_.bring_main_window_back) parts_.bring_main_window_back();
  emit_field_pick_done(payload);
}

void FieldPick::page_context_pick(const assist_event::PageFieldNews& news) {
  auto r = reach();
  if (!r) return;
  AppState& state = *r->state;
  const std::optional<std::uint64_t> front =
      r->record->parts.foreground_window ? r->record->parts.foreground_window() : std::nullopt;
  auto checked = [&]() -> std::variant<AssignmentTarget, FieldRefusal> {
    if (!assignments_allowed(state) || !front) return refusal(FieldRefusalKind::Unreadable);
    const auto pid = parts_.page.process_of_window ? parts_.page.process_of_window(*front) : std::nullopt;
    if (!pid || *pid != news.browser_pid) return refusal(FieldRefusalKind::Unreadable);
    const FieldRefusal allowed = field_assist_app_allowed(*r->record, state, *front);
    if (allowed.kind == FieldRefusalKind::LeftAlone) return refusal(FieldRefusalKind::Unreadable);
    if (allowed.kind != FieldRefusalKind::Allowed) return allowed;
    if (const auto site = normalize_site_key(news.pick.domain); site && state.settings &&
                                                                 site_matches_any(state.settings->current_settings().excluded_sites, *site))
      return refusal(FieldRefusalKind::ExcludedSite, *site);
    const auto described =
        news.pick.field ? page_field_context(parts_.page, *front, *news.pick.field, news.pick.domain) : std::nullopt;
    if (!described) return refusal(FieldRefusalKind::Unreadable);
    auto target = field_fingerprint_of(*described, false);
    if (auto* refused = std::get_if<FingerprintRefusal>(&target)) return fingerprint_refusal(*refused);
    return std::get<AssignmentTarget>(std::move(target));
  }();

  json::Json payload = json::Json::object();
  if (auto* target = std::get_if<AssignmentTarget>(&checked)) {
    const std::string pick_id = new_pick_id();
    payload["kind"] = "choose";
    payload["pick"] = pick_id;
    if (const AssignmentTarget::Field* field = target->field()) payload = target_keys(std::move(payload), *field);
    const Moment now = r->record->steady_now();
    if (r->assignments) {
      std::lock_guard lock(r->assignments->pick_result_mutex);
      r->assignments->pick_result = PickResultSlot{pick_id, std::move(*target), 1, news.browser_pid, now, std::nullopt};
    }
    std::lock_guard lock(r->record->timers_mutex);
    r->record->timers.pick_result_expires_at = now + kFieldPickLife;
  } else {
    payload["kind"] = "refused";
    payload["message"] = pick_toast_json(pick_refusal_toast(std::get<FieldRefusal>(checked)));
  }
  if (parts_.bring_main_window_forward) parts_.bring_main_window_forward();
  emit_field_pick_done(payload);
}

void install_field_pick(FieldAssistRecord& record, std::shared_ptr<FieldPick> pick) {
  record.handlers.field_pick = [pick](FieldAssistEvent& event) { pick->handle(event); };
  record.handlers.field_pick_pending = [pick] { return pick->running(); };
  record.handlers.pick_expired = [pick] { pick->attempt_due(); };
}

}  // namespace qm::app
