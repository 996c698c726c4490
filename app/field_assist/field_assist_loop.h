#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/assignments/assignments_record.h"
#include "app/field_assist/field_assist_record.h"

namespace qm::app {

struct AppState;

// The thread's name.
inline constexpr const char* kFieldAssistThread = "quillmere-field-assist";

// What a pass of the loop reaches: looked up anew each pass, since the state is made after the
// thread starts and goes at exit (none: the pass drops its event).
struct FieldAssistReach {
  std::function<std::shared_ptr<AppState>()> app_state;
  std::weak_ptr<FieldAssistRecord> record;
  std::weak_ptr<AssignmentsRecord> assignments;  // the recent field picks; none: nothing to sweep
};

// Handles one event as its variant says.
void handle_field_assist_event(FieldAssistRecord& record, AppState& state, FieldAssistEvent& event);
// Steps 4 to 9 of a pass: the event (if any), then the timers due at the record's now, then the
// sweep of the recent field picks.
void run_field_assist_pass(const FieldAssistReach& reach, std::optional<FieldAssistEvent> event);
// Receives and runs passes until the channel closes; waits without a limit while no deadline is
// set.
void run_field_assist_loop(const FieldAssistReach& reach, FieldAssistRecord::Events& events);

// Ends the offer of a watched field if one is open.
void end_field_offer(FieldAssistRecord& record);
// A typed trigger's entry leaves the top of the open offer.
void drop_lead_entry(FieldAssistRecord& record);
// Drops every recent field pick 600 s old or older, keeping the others' order; the earliest expiry
// of those left, none when none is. The caller holds the list's lock.
std::optional<Moment> sweep_deadlines(std::vector<RemovedFieldAssignment>& list, Moment now);
// The clip triggers, longest first (in characters), the list's order kept among equals.
void sort_longest_first(std::vector<platform::TriggerCandidate>& triggers);
// The trigger re-check after typing stopped: looks for a trigger before the caret of the window
// in front, unless something there forbids it.
void recheck_typed_trigger(FieldAssistRecord& record, AppState& state);

// The running thread; closing its channel and joining it when it goes.
class FieldAssistThread {
 public:
  // None when the thread could not start (logged).
  static std::unique_ptr<FieldAssistThread> start(FieldAssistReach reach, std::shared_ptr<FieldAssistRecord::Events> events);
  ~FieldAssistThread();

 private:
  FieldAssistThread() = default;
  std::shared_ptr<FieldAssistRecord::Events> events_;
  std::thread thread_;
};

}  // namespace qm::app
