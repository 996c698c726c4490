#include "app/field_assist/field_assist_loop.h"

#include <algorithm>
#include <limits>

#include "app/field_assist/field_assist_gates.h"
#include "app/field_assist/field_assist_log.h"
#include "app/field_assist/watch_list_reload.h"
#include "app/state/app_state.h"
#include "base/thread_name.h"
#include "base/utf8.h"

namespace qm::app {

namespace {

template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};

void call(const std::function<void(FieldAssistEvent&)>& handler, FieldAssistEvent& event) {
  if (handler) handler(event);
}

void set_timer(FieldAssistRecord& record, std::optional<Moment> FieldAssistTimers::*timer, Moment at) {
  std::lock_guard lock(record.timers_mutex);
  record.timers.*timer = at;
}

void handle_typed_trigger(FieldAssistRecord& record, FieldAssistEvent& event) {
  const auto& trigger = std::get<assist_event::TypedTrigger>(event);
  if (std::holds_alternative<platform::capture_event::TriggerReset>(trigger.kind)) {
    drop_lead_entry(record);
    set_timer(record, &FieldAssistTimers::trigger_recheck_at, record.steady_now() + kTriggerRecheckDelay);
    return;
  }
  if (record.handlers.typed_trigger) (void)record.handlers.typed_trigger(event);
}

// The pick's share of an event, then the offer's unless the typed trigger took it as its own.
void handle_preview_news(FieldAssistRecord& record, FieldAssistEvent& event) {
  const bool taken = record.handlers.typed_trigger && record.handlers.typed_trigger(event);
  if (!taken) call(record.handlers.field_offer, event);
}

void handle_popup_shown(FieldAssistRecord& record, FieldAssistEvent& event) {
  if (record.seams.withdraw_trigger_offer) record.seams.withdraw_trigger_offer();
  if (record.seams.end_field_search_session) record.seams.end_field_search_session();
  end_field_offer(record);
  call(record.handlers.field_pick, event);
}

void poll_offer_window(FieldAssistRecord& record, AppState& state) {
  std::optional<std::uint64_t> window;
  {
    std::lock_guard lock(record.offer.lock);
    if (record.offer.state != FieldOfferState::None && record.offer.pick == 2) window = record.offer.field_window;
  }
  if (!window) return;
  const auto front = record.parts.foreground_window ? record.parts.foreground_window() : std::nullopt;
  if (front == window && assignments_allowed(state))
    set_timer(record, &FieldAssistTimers::offer_poll_at, record.steady_now() + kOfferPollEvery);
  else
    end_field_offer(record);
}

void expire_offer(FieldAssistRecord& record, std::uint64_t generation) {
  bool expired = false;
  {
    std::lock_guard lock(record.offer.lock);
    expired = record.offer.state != FieldOfferState::None && record.offer.generation == generation &&
              record.offer.pick != 2;
  }
  if (expired) end_field_offer(record);
}

void expire_pick_result(AssignmentsRecord& assignments, Moment now) {
  std::lock_guard lock(assignments.pick_result_mutex);
  if (assignments.pick_result && reached_age(assignments.pick_result->picked_at, now, kFieldPickLife))
    assignments.pick_result.reset();
}

}  // namespace

void handle_field_assist_event(FieldAssistRecord& record, AppState& state, FieldAssistEvent& event) {
  FieldAssistHandlers& h = record.handlers;
  std::visit(Overloaded{
                 [&](assist_event::FieldNews&) { call(h.field_offer, event); },
                 [&](assist_event::OfferKey& key) { call(key.reason <= 5 ? h.field_offer : h.field_pick, event); },
                 [&](assist_event::PickKey&) { call(h.field_pick, event); },
                 [&](assist_event::PreviewDrawn&) { handle_preview_news(record, event); },
                 [&](assist_event::OfferPreviewShown&) { call(h.field_offer, event); },
                 [&](assist_event::PreviewGone&) {
                   // Both hear of it: the typed trigger withdraws its own, the offer its own.
                   if (h.typed_trigger) (void)h.typed_trigger(event);
                   call(h.field_offer, event);
                 },
                 [&](assist_event::TypedTrigger&) { handle_typed_trigger(record, event); },
                 [&](assist_event::FieldSearch&) { call(h.field_search, event); },
                 [&](assist_event::TriggerPreviewShown&) {
                   if (h.typed_trigger) (void)h.typed_trigger(event);
                 },
                 [&](assist_event::ReloadAssignments&) {
                   set_timer(record, &FieldAssistTimers::reload_at, record.steady_now() + kReloadDelay);
                 },
                 [&](assist_event::WatchListReady&) { call(h.field_offer, event); },
                 [&](assist_event::WatchListCleared&) {
                   end_field_offer(record);
                   call(h.field_pick, event);
                 },
                 [&](assist_event::PopupShown&) { handle_popup_shown(record, event); },
                 [&](assist_event::PopupHidden&) {
                   if (!watched_fields(record)->empty() && assignments_allowed(state) && record.parts.refresh_watch)
                     record.parts.refresh_watch();
                 },
                 [&](assist_event::BeginPick&) { call(h.field_pick, event); },
                 [&](assist_event::PickClose&) { call(h.field_pick, event); },
                 [&](assist_event::PickDim&) { call(h.field_pick, event); },
                 [&](assist_event::PageFieldNews&) { call(h.field_pick, event); },
             },
             event);
}

void run_field_assist_pass(const FieldAssistReach& reach, std::optional<FieldAssistEvent> event) {
  std::shared_ptr<AppState> state = reach.app_state ? reach.app_state() : nullptr;
  std::shared_ptr<FieldAssistRecord> record = reach.record.lock();
  if (!state || !record) return;
  if (event) handle_field_assist_event(*record, *state, *event);

  FiredTimers fired;
  {
    const Moment now = record->steady_now();
    std::lock_guard lock(record->timers_mutex);
    fired = take_due_timers(record->timers, now);
  }
  if (fired.reload) reload_field_assignments(*record, *state);
  if (fired.offer_expires) expire_offer(*record, fired.offer_expires_generation);
  if (fired.offer_poll) poll_offer_window(*record, *state);
  if (fired.pick_expires && record->handlers.pick_expired) record->handlers.pick_expired();
  if (fired.trigger_recheck) recheck_typed_trigger(*record, *state);
  std::shared_ptr<AssignmentsRecord> assignments = reach.assignments.lock();
  if (fired.pick_result_expires && assignments) expire_pick_result(*assignments, record->steady_now());

  std::optional<Moment> sweep;
  if (assignments) {
    std::lock_guard lock(assignments->removed_fields_mutex);
    sweep = sweep_deadlines(assignments->removed_fields, record->steady_now());
  }
  std::lock_guard lock(record->timers_mutex);
  record->timers.sweep_at = sweep;
}

void run_field_assist_loop(const FieldAssistReach& reach, FieldAssistRecord::Events& events) {
  for (;;) {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (auto record = reach.record.lock(); record && reach.app_state && reach.app_state()) {
      std::optional<Moment> earliest;
      Moment now;
      {
        std::lock_guard lock(record->timers_mutex);
        earliest = earliest_timer(record->timers);
        now = record->steady_now();
      }
      if (earliest) {
        const auto remaining = std::max(*earliest - now, Moment::duration::zero());
        const auto base = std::chrono::steady_clock::now();
        if (remaining < std::chrono::steady_clock::time_point::max() - base) deadline = base + remaining;
      }
    }
    auto received = events.receive_until(deadline);
    if (std::holds_alternative<FieldAssistRecord::Events::Closed>(received)) return;
    std::optional<FieldAssistEvent> event;
    if (auto* value = std::get_if<FieldAssistEvent>(&received)) event = std::move(*value);
    run_field_assist_pass(reach, std::move(event));
  }
}

void end_field_offer(FieldAssistRecord& record) {
  std::uint64_t owner = 0;
  std::uint64_t preview = 0;
  {
    std::lock_guard lock(record.offer.lock);
    FieldOffer& offer = record.offer;
    if (offer.state == FieldOfferState::None) return;
    owner = offer.opened_by;
    if (offer.pick != 0) preview = offer.pick_notice;
    offer.state = FieldOfferState::None;
    offer.index = 0;
    offer.lead = false;
    offer.candidates.clear();
    offer.lead_text.reset();
    offer.field_key.clear();
    offer.field_window = 0;
    offer.anchor.reset();
    offer.preview_requested = false;
    offer.pick = 0;
    offer.pick_notice = 0;
    offer.assignments.clear();
    offer.runtime_id.clear();
    offer.page_key.reset();
    offer.opened_by = offer.confirmed_by = 0;
    offer.fixed_caret = false;
  }
  record.offer_capture_token.store(0);
  record.offer_generation.fetch_add(1);
  if (record.handlers.end_offer_capture) record.handlers.end_offer_capture(owner, preview);
  if (record.parts.clear_watch_target) record.parts.clear_watch_target();
  std::lock_guard lock(record.timers_mutex);
  record.timers.offer_expires_at.reset();
  record.timers.offer_poll_at.reset();
}

void drop_lead_entry(FieldAssistRecord& record) {
  std::lock_guard lock(record.offer.lock);
  if (record.offer.state != FieldOfferState::None) drop_offer_lead(record.offer);
}

std::optional<Moment> sweep_deadlines(std::vector<RemovedFieldAssignment>& list, Moment now) {
  std::erase_if(list, [&](const RemovedFieldAssignment& entry) { return reached_age(entry.removed_at, now, kFieldPickLife); });
  std::optional<Moment> earliest;
  for (const RemovedFieldAssignment& entry : list)
    if (!earliest || entry.removed_at + kFieldPickLife < *earliest) earliest = entry.removed_at + kFieldPickLife;
  return earliest;
}

void sort_longest_first(std::vector<platform::TriggerCandidate>& triggers) {
  std::ranges::stable_sort(triggers, std::greater<>(), [](const platform::TriggerCandidate& t) {
    return code_points(t.text).size();
  });
}

void recheck_typed_trigger(FieldAssistRecord& record, AppState& state) {
  const FieldAssistParts& parts = record.parts;
  if (!triggers_allowed(state) || popup_visible(record)) return;
  if (record.handlers.trigger_offer_pending && record.handlers.trigger_offer_pending()) return;
  if (record.handlers.field_pick_pending && record.handlers.field_pick_pending()) return;
  const auto window = parts.foreground_window ? parts.foreground_window() : std::nullopt;
  if (!window) return;
  const auto facts = parts.window_facts ? parts.window_facts(*window) : std::nullopt;
  if (!facts || facts->own_process || facts->elevated) return;
  if (!parts.keyboard_language || input_method_language(parts.keyboard_language(*window))) return;
  if (foreground_app_left_alone(state)) return;
  std::vector<platform::TriggerCandidate> triggers = parts.clip_triggers ? parts.clip_triggers() : decltype(triggers){};
  sort_longest_first(triggers);
  if (triggers.empty() || !parts.find_trigger) return;
  platform::TriggerScan scan = parts.find_trigger(*window, triggers);
  if (std::holds_alternative<platform::trigger_scan::PageNotBuilt>(scan)) {
    if (parts.sleep) parts.sleep(std::chrono::milliseconds(250));
    else std::this_thread::sleep_for(std::chrono::milliseconds(250));
    scan = parts.find_trigger(*window, std::move(triggers));
  }
  const auto* found = std::get_if<platform::trigger_scan::TriggerFound>(&scan);
  if (!found || !parts.note_accept_key) return;
  const auto token = parts.note_accept_key(*window);
  if (!token) return;
  field_assist_log().info("a trigger stands before the caret");
  if (record.handlers.offer_typed_trigger) record.handlers.offer_typed_trigger(found->candidate.text, *window, *token, true);
}

std::unique_ptr<FieldAssistThread> FieldAssistThread::start(FieldAssistReach reach,
                                                            std::shared_ptr<FieldAssistRecord::Events> events) {
  std::unique_ptr<FieldAssistThread> running(new FieldAssistThread());
  running->events_ = events;
  try {
    running->thread_ = std::thread([reach = std::move(reach), events = std::move(events)] {
      set_current_thread_name(kFieldAssistThread);
      run_field_assist_loop(reach, *events);
    });
  } catch (const std::system_error& error) {
    field_assist_log().warn("input fields have no thread to run on: {}", error.what());
    return nullptr;
  }
  return running;
}

FieldAssistThread::~FieldAssistThread() {
  events_->close();
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    else thread_.join();
  }
}

}  // namespace qm::app
