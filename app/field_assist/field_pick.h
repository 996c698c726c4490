#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/assignments/assignments_record.h"
#include "app/field_assist/field_assist_record.h"
#include "app/field_assist/field_pick_overlay.h"
#include "base/id.h"
#include "base/json/json_fwd.h"
#include "core/field_assist/left_alone.h"
#include "core/store/assignments/assignment_listings.h"
#include "platform/field_reader/field_pick.h"

namespace qm::app {

class BridgeState;

class Shell;
struct AppState;

// A notice text of the pick: its translation key and arguments (an object, or null).
struct PickToast {
  std::string key;
  std::shared_ptr<const json::Json> args = {};  // an object; none without arguments
};

// {"key", "args"} as the toast event carries it; "args" only when there are any.
json::Json pick_toast_json(const PickToast& toast);

// The hint: "toast.fieldPick.hint" with the display parts of the field toggle key in force.
PickToast pick_hint_toast(std::string_view toggle_key_text);
// The toast of a refusal 0 to 8; "app" for Excluded, "site" for ExcludedSite.
PickToast pick_refusal_toast(const FieldRefusal& refusal);

enum class PickCancelReason : std::uint8_t { User = 0, TimedOut = 1, Interrupted = 2 };
std::string_view pick_cancel_reason_text(PickCancelReason reason);

// What the current attempt of a pick reads.
enum class PickPointKind : std::uint8_t { Focused = 0, AtPoint = 1, Waiting = 2 };

// The running pick (none: no pick runs).
struct FieldPickState {
  Id clip_id;
  std::unique_ptr<FieldPickOverlay> overlay;  // none: the overlay could not start
  Moment first_attempt_at{};
  std::uint64_t target_window = 0;
  std::uint64_t attempt = 0;
  PickPointKind point = PickPointKind::Waiting;
  std::int32_t x = 0, y = 0;
  std::uint32_t earlier_request = 0;
};

// What the pick asks of the key capture, the windows and the urgent reader, each from the
// field-assist thread. Unset members answer no, nothing or none.
struct FieldPickParts {
  std::function<bool()> key_capture_active;  // the popup's capture runs
  std::function<bool()> begin_pick_capture;
  // 0 ready for a click, 1 a click is being read, 2 stopping.
  std::function<std::uint8_t()> pick_capture_state;
  std::function<void()> pick_capture_ready;  // back to ready unless stopping
  std::function<void()> end_pick_capture;    // stopping, and the capture's thread told to stop
  std::function<std::expected<void, std::string>()> minimise_main_window;
  std::function<void()> bring_main_window_back;  // restored, focused and in front
  std::function<void(PickToast)> show_pick_hint;
  std::function<void()> clear_pick_hint;
  std::function<void(bool collapsed)> set_pick_hint_collapsed;
  // `meanwhile` is run once while the reader works on the request (none: nothing).
  std::function<std::optional<platform::PickReading>(platform::PickRequest, const std::function<void()>& meanwhile)>
      read_pick;
  std::function<std::unique_ptr<FieldPickOverlay>(std::uint32_t earlier_request)> start_overlay;
  // The page path of an attempt and of a page's own pick.
  PickPageReach page;
  // A page's pick ended: the main window shown and brought to the front.
  std::function<void()> bring_main_window_forward;
  // Holds the field scan off until then (none: lets it go on).
  std::function<void(std::optional<Moment>)> pause_scan;
};

// The field pick on the field-assist thread: its state, the events it handles and the result it
// keeps for 600 s in the assignments' slot.
class FieldPick {
 public:
  FieldPick(Shell& app, std::function<std::shared_ptr<AppState>()> app_state, std::weak_ptr<FieldAssistRecord> record,
            std::weak_ptr<AssignmentsRecord> assignments, FieldPickParts parts);

  void handle(FieldAssistEvent& event);
  bool running() const;
  // The retry deadline came: the next attempt at the stored target.
  void attempt_due();

  // The steps, exposed for the handlers of the events above.
  bool begin_field_pick(const Id& clip_id, std::atomic<std::uint8_t>& abandoned);
  void attempt_field_pick(std::uint64_t window, PickPointKind point, std::int32_t x, std::int32_t y,
                          std::uint64_t attempt);
  void cancel_field_pick(PickCancelReason reason, bool bring_back);
  // `listed`: the field assignments when they were read already for this pick.
  void finish_field_pick(AssignmentTarget target, bool alike,
                         std::optional<std::vector<FieldAssignment>> listed = std::nullopt);
  // A field the user picked through a page while no pick runs: "choose" or "refused".
  void page_context_pick(const assist_event::PageFieldNews& news);
  // The program ends: a running pick's overlay and capture end, nothing is told.
  void end_for_exit() { (void)end_pick_state(); }

 private:
  struct Reach {
    std::shared_ptr<AppState> state;
    std::shared_ptr<FieldAssistRecord> record;
    std::shared_ptr<AssignmentsRecord> assignments;
  };
  std::optional<Reach> reach() const;
  // Steps 1 to 4 of ending a pick; the clip it was for, none when no pick ran.
  std::optional<Id> end_pick_state();
  void refuse_pick_attempt(const FieldRefusal& refusal);
  void pick_missed_at_point(bool show_hint_again);
  void end_attempt();
  // PopupShown and WatchListCleared: the pick ends "interrupted" and its result goes.
  void interrupt_and_forget();
  void capture_ready();
  bool capture_stopping() const;
  void set_pick_timer(std::optional<Moment> at);
  void emit_field_pick_done(const json::Json& payload);

  Shell& app_;
  std::function<std::shared_ptr<AppState>()> app_state_;
  std::weak_ptr<FieldAssistRecord> record_;
  std::weak_ptr<AssignmentsRecord> assignments_;
  FieldPickParts parts_;
  mutable std::mutex lock_;
  std::optional<FieldPickState> pick_;
};

// The "picked" payload ("kind" first): the target's control, label, application and site, and
// whether this clip ("already") or another ("taken") has an assignment of the same target key.
json::Json build_picked_payload(AppState& state, const Id& clip_id, const std::string& pick_id,
                                const AssignmentTarget& target, bool alike);
// ... from the field assignments as read (none: the store could not be read, neither holds).
json::Json build_picked_payload(const std::optional<std::vector<FieldAssignment>>& listed, const Id& clip_id,
                                const std::string& pick_id, const AssignmentTarget& target, bool alike);
// The field assignments the payload is built from; none without a store or when it cannot be read.
std::optional<std::vector<FieldAssignment>> assignments_for_payload(AppState& state);
// A fresh pick id: a random version-4 UUID, lower-case and hyphenated.
std::string new_pick_id();

// The pick's handlers on the record.
void install_field_pick(FieldAssistRecord& record, std::shared_ptr<FieldPick> pick);

inline constexpr std::chrono::seconds kPickScanPause{4};
inline constexpr std::chrono::seconds kPickReadingWait{2};

}  // namespace qm::app
