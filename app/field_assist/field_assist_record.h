#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/id.h"
#include "core/placement/screen_geometry.h"
#include "base/unbounded_channel.h"
#include "app/field_assist/field_assist_event.h"
#include "app/field_assist/field_assist_timers.h"
#include "platform/field_reader/field_requests.h"
#include "core/assignments/watched_field.h"
#include "core/field_assist/clip_label.h"

namespace qm {
struct Clip;
}

namespace qm::app {

// The messages the notice window sends field assist: which number its trigger or field preview
// got (shown false: none), and that a newer notice replaced a preview.
struct TriggerPreviewReply {
  std::uint64_t id = 0;
  bool shown = false;
  std::uint64_t number = 0;
  friend bool operator==(const TriggerPreviewReply&, const TriggerPreviewReply&) = default;
};
struct OfferPreviewReply {
  std::string field_key;
  bool shown = false;
  std::uint64_t number = 0;
  std::uint64_t generation = 0;  // the offer generation the preview was asked under
  friend bool operator==(const OfferPreviewReply&, const OfferPreviewReply&) = default;
};
struct PreviewReplaced {
  std::uint64_t number = 0;
  friend bool operator==(const PreviewReplaced&, const PreviewReplaced&) = default;
};
using FieldAssistReply = std::variant<TriggerPreviewReply, OfferPreviewReply, PreviewReplaced>;
// The field-assist thread's channel: false once it has closed.
using FieldAssistChannel = std::function<bool(FieldAssistReply)>;

// The state of the clips offered for the field being typed in.
enum class FieldOfferState : std::uint8_t { Offered = 0, Showing = 1, None = 2 };

// Field assist's record of the field it watches and the clips it offers there: under `lock` the
// offer; under `hold_lock` the field key held for a moment after a preview was asked for.
struct FieldOffer {
  std::mutex lock;
  FieldOfferState state = FieldOfferState::None;
  std::uint32_t index = 0;
  bool lead = false;  // the offer starts with an entry that is not a clip
  std::vector<Id> candidates;
  std::optional<std::string> lead_text;
  std::string field_key;
  std::uint64_t field_window = 0;
  std::optional<core::ScreenRect> anchor;  // the caret or field the preview is placed beside
  bool preview_requested = false;          // asked for and not yet shown
  std::uint64_t generation = 0;            // the offer generation it opened with
  std::uint8_t pick = 0;                   // 0 no preview, 1 asked for, 2 up with the accept key armed
  std::uint64_t pick_notice = 0;           // the preview's number while `pick` is 1 or 2
  std::vector<Id> assignments;             // the watched entry of each candidate, in the same order
  std::vector<std::int32_t> runtime_id;
  std::optional<std::string> page_key;
  std::uint64_t opened_by = 0;             // the focus serial that opened the offer
  std::uint64_t confirmed_by = 0;          // the latest serial that described the field again
  bool fixed_caret = false;                // a page field the extension reported: no caret is read
  ControlKind control_kind = ControlKind::Edit;

  std::mutex hold_lock;
  std::optional<std::pair<std::string, std::chrono::steady_clock::time_point>> held_field;
};

// A field search: its pending key capture, its counter, and the number its preview was shown
// under.
struct FieldSearchRecord {
  struct PendingCapture {
    std::string text;
    std::vector<Id> hits;
    std::uint64_t capture_token = 0;
  };
  std::mutex lock;
  std::optional<PendingCapture> pending;
  std::atomic<std::uint64_t> counter{0};
  std::atomic<std::uint64_t> generation{0};
  std::mutex preview_lock;
  std::optional<std::uint64_t> preview_number;
};

// The searches waiting for a field pick, by key, and the one request still unanswered.
struct FieldPickWaiters {
  struct End {
    std::string value;
    bool picked = false;
    friend bool operator==(const End&, const End&) = default;
  };
  using Waiter = std::function<bool(End)>;  // false once its channel has closed
  std::mutex lock;
  std::map<std::string, Waiter, std::less<>> waiters;
  std::optional<std::pair<std::string, std::string>> pending;  // key, value
};
// Tells the waiter under `key` that its search ended; whether one got it.
bool answer_pick_waiter(FieldPickWaiters& registry, std::string_view key, std::string value);

// What the notice window calls of field assist. Unset calls do nothing, or answer as said.
struct FieldAssistSeams {
  FieldAssistChannel channel;                                   // unset: replies are dropped
  std::function<void()> withdraw_trigger_offer;
  std::function<void()> reset_field_search_pick;  // the offer's pick goes, "hidden" announced
  std::function<void()> end_field_search_session;
  std::function<void()> end_field_offer;
  std::function<bool()> field_assignments_allowed;              // unset: allowed
  std::function<bool()> typed_triggers_allowed;                 // unset: allowed
  std::function<std::optional<ClipLabel>(const Clip&)> clip_search_label;  // unset: title, else text
  std::function<std::optional<core::ScreenRect>(const std::optional<core::ScreenRect>& anchor)>
      trigger_preview_anchor;                                   // unset: beside the anchor
  // Re-arms the typing watch for the lead in the field's window; false when it is not armed
  // and idle. `lead_is_trigger`: the lead is the field-search trigger text.
  std::function<bool(std::uint64_t field_window, bool lead_is_trigger)> rearm_typing_watch;
  std::function<bool(std::uint64_t field_window)> offer_typed_trigger;  // unset: offers nothing
  std::function<std::optional<std::string>()> watched_field_key;         // unset: no field
  std::function<std::uint64_t()> current_trigger_offer;                  // unset: 0
  // Ends a search's key capture when the capture owned by `token` is still active.
  std::function<void(std::uint64_t token)> stop_search_capture;
};

// A window as field assist judges it.
struct WindowFacts {
  std::string process_name;
  std::optional<std::string> display_name;
  bool own_process = false;         // the window is this program's
  bool desktop_or_taskbar = false;  // the desktop or a taskbar
  bool elevated = true;             // high integrity or above, or unreadable
};

// What field assist asks of the desktop, each from any thread. Unset members answer as said.
struct FieldAssistParts {
  // Hands the field watch the programs to report (an empty list removes its hooks). Unset: no
  // watch runs.
  std::function<void(std::vector<std::string> processes)> watch_processes;
  // Whether the popup is up. Unset: it is not.
  std::function<bool()> popup_visible;
  // The facts of a window that decide whether field assist may act in it. Unset: none.
  std::function<std::optional<WindowFacts>(std::uint64_t window)> window_facts;
  // Sleeps the field-assist thread (the re-check's one retry). Unset: the machine's sleep.
  std::function<void(std::chrono::milliseconds)> sleep;
  // Looks at the focus of the foreground window again. Unset: nothing.
  std::function<void()> refresh_watch;
  // The field watch serves no target any more (caret hooks removed). Unset: nothing.
  std::function<void()> clear_watch_target;

  // What the trigger re-check asks. Unset: no window in front, no triggers, nothing found.
  std::function<std::optional<std::uint64_t>()> foreground_window;
  // The primary language of the keyboard layout of the window's thread.
  std::function<std::uint16_t(std::uint64_t window)> keyboard_language;
  std::function<std::vector<platform::TriggerCandidate>()> clip_triggers;
  std::function<platform::TriggerScan(std::uint64_t window, std::vector<platform::TriggerCandidate>)> find_trigger;
  // The key capture arms its accept key for the window; its token, or none when it declines.
  std::function<std::optional<std::uint64_t>(std::uint64_t window)> note_accept_key;
};

// The handlers of the other parts of field assist, each on the field-assist thread. Unset ones
// leave their events unhandled.
struct FieldAssistHandlers {
  std::function<void(FieldAssistEvent&)> field_offer;
  // True when the event was the typed-trigger offer's own (a preview it showed); the field offer
  // then does not see it.
  std::function<bool(FieldAssistEvent&)> typed_trigger;
  std::function<void(FieldAssistEvent&)> field_search;
  std::function<void(FieldAssistEvent&)> field_pick;
  std::function<void(const std::string& trigger, std::uint64_t window, std::uint64_t token, bool keys_suffice)>
      offer_typed_trigger;
  std::function<bool()> trigger_offer_pending;  // unset: none
  std::function<bool()> field_pick_pending;     // unset: none
  // The field pick's deadline passed.
  std::function<void()> pick_expired;
  // Ends the key capture of the ended offer opened by `owner` and clears its preview (0: none).
  std::function<void(std::uint64_t owner, std::uint64_t preview)> end_offer_capture;
};

// Field assist's record: the thread's channel and deadlines, the watch list in force, the offer
// of a watched field, the search in a field, and the seams the notice window calls. Each lock is
// taken alone; none is held while calling out, except `reload_mutex`, held around a whole reload.
struct FieldAssistRecord {
  static constexpr std::string_view kStateName = "the field-assist state";
  using Events = UnboundedChannel<FieldAssistEvent>;

  FieldAssistParts parts;
  FieldAssistHandlers handlers;
  std::shared_ptr<Events> events = std::make_shared<Events>();
  std::function<Moment()> steady_now = [] { return std::chrono::steady_clock::now(); };
  // The system's tick count, the clock key events carry: the accept key's wait after a drawn
  // preview is measured against it.
  std::function<std::uint32_t()> tick_count = [] {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  };

  // Two reloads (the thread's and the settings') never interleave: the list and the process set
  // handed over always come from the same reading.
  std::mutex reload_mutex;
  std::shared_mutex watched_mutex;
  std::shared_ptr<const std::vector<WatchedField>> watched_fields = std::make_shared<const std::vector<WatchedField>>();

  std::mutex timers_mutex;
  FieldAssistTimers timers;

  std::atomic<std::uint64_t> offer_capture_token{0};
  std::atomic<std::uint64_t> offer_generation{0};
  std::atomic<std::uint64_t> current_trigger_offer{0};
  std::atomic<std::uint64_t> trigger_offer_seq{0};
  // The token of the field search whose box is up; 0 when none is.
  std::atomic<std::uint64_t> current_search_token{0};

  // The log throttles: one for a field whose emptiness could not be read, one per route of
  // `log_watched_field_armed`.
  std::mutex unread_log_mutex;
  std::optional<Moment> unread_logged;
  std::mutex armed_log_mutex;
  std::array<std::optional<Moment>, 3> armed_logged;

  FieldOffer offer;
  FieldSearchRecord search;
  FieldPickWaiters pick_waiters;
  FieldAssistSeams seams;

  ~FieldAssistRecord() { events->close(); }
};

// The offer's leading entry goes (its text, and the entry when there is one); the caller holds
// the offer's lock.
void drop_offer_lead(FieldOffer& offer);

// Posts to the field-assist thread; false (ignored by every producer) once it has gone.
bool post_field_assist(FieldAssistRecord& record, FieldAssistEvent event);
// A copy of the shared handle of the list in force.
std::shared_ptr<const std::vector<WatchedField>> watched_fields(FieldAssistRecord& record);

}  // namespace qm::app
