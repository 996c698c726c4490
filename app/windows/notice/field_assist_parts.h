#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/id.h"
#include "core/placement/screen_geometry.h"
#include "core/store/clips/masked_by.h"

namespace qm {
struct Clip;
}

namespace qm::app {

// What a preview shows of a clip: its title, its text (placeholders filled), or the reason it is
// masked.
struct ClipLabel {
  enum class Kind : std::uint8_t { Title, Text, Masked };
  Kind kind = Kind::Text;
  std::string text;
  std::optional<MaskedBy> masked_by;
  friend bool operator==(const ClipLabel&, const ClipLabel&) = default;
};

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
struct FieldSearchSession {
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
  std::function<void()> reset_field_search_pick;
  std::function<void()> end_field_search_session;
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

// Field assist's record, as far as the notice window's previews use it.
struct FieldAssistRecord {
  static constexpr std::string_view kStateName = "the field-assist state";
  FieldSearchSession session;
  FieldSearchRecord search;
  FieldPickWaiters pick_waiters;
  FieldAssistSeams seams;
};

}  // namespace qm::app
