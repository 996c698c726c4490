#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/field_assist/announce.h"
#include "app/field_assist/field_assist_record.h"
#include "app/field_assist/field_paste/field_paste.h"
#include "base/id.h"
#include "core/placement/screen_geometry.h"
#include "core/assignments/focused_field.h"
#include "platform/automation/browser_page.h"
#include "platform/field_reader/field_requests.h"

namespace qm::platform {
class KeyCapture;
}

namespace qm::app {

struct AppState;
struct NoticeRecord;

enum class TriggerOfferState : std::uint8_t { WaitingForPreview, PreviewShown, None };

// The typed trigger offered beside the caret, while its preview is asked for or up.
struct TriggerOffer {
  TriggerOfferState state = TriggerOfferState::None;
  std::uint64_t notice_id = 0;
  std::string trigger;
  bool ignore_case = false;
  std::uint64_t id = 0;
  std::uint64_t window = 0;
  bool is_clip = false;  // false: the field search's trigger
  Id clip;
  bool drawn = false;
  bool stood = false;  // the page or the reader saw it stand before the caret
};

// One clip's trigger as offering reads it.
struct OfferableTrigger {
  std::string text;
  bool ignore_case = false;
  Id clip;
};

// What the page says of a trigger before the caret of its focused field.
enum class PageTriggerAnswer : std::uint8_t { PageStands, PageDoesNot, PageCannotTell, NoPage };

// The focused web-page field of a browser window, as the extension last reported it.
struct PageFieldOfWindow {
  std::uint32_t browser_pid = 0;
  std::uint32_t field = 0;
  core::ScreenRect rect;
  ControlKind control = ControlKind::Edit;
};

// Where the preview goes: beside a rectangle, or (none) the caret.
struct PreviewAnchor {
  std::optional<core::ScreenRect> rect;
};

// What offering asks of the desktop, key capture and the other windows. Unset calls answer
// none or do nothing.
struct TypedTriggerParts {
  std::shared_ptr<platform::KeyCapture> keys;
  std::function<std::vector<OfferableTrigger>()> clip_triggers;
  // `meanwhile` is run once while the reader works on the question (none: nothing).
  std::function<platform::TriggerCheck(std::uint64_t window, const platform::TriggerCandidate&,
                                       const std::function<void()>& meanwhile)>
      trigger_check;
  std::function<std::optional<core::ScreenRect>(std::uint64_t window)> caret_rect;
  std::function<std::optional<core::MonitorContext>(const core::ScreenRect&)> monitor_of_rect;
  std::function<std::optional<std::pair<std::int32_t, std::int32_t>>()> cursor_position;
  std::function<std::optional<PageFieldOfWindow>(std::uint64_t window)> page_field_of_window;
  // The address the browser showing `window` is on (the extension's, else the window's own).
  std::function<std::optional<std::string>(std::uint64_t window)> page_address_of_window;
  std::weak_ptr<NoticeRecord> notice;
  // The page's wait for a trigger answer (tests shorten nothing: 200 ms).
  std::chrono::milliseconds page_wait{200};
};

// The typed trigger's share of field assist: its offer under its own lock, and its reach.
struct TypedTriggers {
  std::mutex lock;
  TriggerOffer offer;
  TypedTriggerParts parts;
  std::shared_ptr<const FieldPaste> paste;
  std::weak_ptr<FieldAssistRecord> record;  // the previews answer on its channel
};

// Offers the clip (or the field search) whose trigger `trigger` was typed into `window`, unless a
// test refuses it (one line, the accept key sent on); true when it was offered or accepted at
// once.
bool offer_typed_trigger(TypedTriggers& triggers, FieldAssistRecord& record, AppState& state, std::string trigger,
                         std::uint64_t window, std::uint64_t token, bool keys_suffice);
// Ends the offer with this id (0: whichever exists) and clears its preview.
void withdraw_trigger_offer(TypedTriggers& triggers, FieldAssistRecord& record, std::uint64_t id);
// A refused offer keeps the user's keystroke: an accept key held back for `token` goes on to
// `window`.
void pass_on_pending_accept_key(TypedTriggers& triggers, const AppState& state, std::uint64_t token,
                                std::uint64_t window);
// The browser showing `window` is on a site the settings leave alone.
bool website_left_alone(const TypedTriggers& triggers, const AppState& state, std::uint64_t window);
std::optional<PageFieldOfWindow> page_field_of_window(const TypedTriggers& triggers, std::uint64_t window);
PageTriggerAnswer ask_page_for_trigger(const TypedTriggers& triggers, const platform::TriggerCandidate& trigger,
                                       const PageFieldOfWindow& field);
// A trigger in a frame of a site left alone (a field in a page whose frame cannot be told counts).
bool frame_site_left_alone(const platform::FrameAddress& frame, const std::vector<std::string>& excluded_sites);
// The preview's place beside the anchor or the caret; mode 0 below, 1 the caret first, 2 above.
std::optional<core::ScreenRect> trigger_preview_anchor(const TypedTriggerParts& parts, std::uint64_t window,
                                                       const PreviewAnchor& anchor, std::uint8_t mode,
                                                       bool anchor_only);
std::optional<core::ScreenRect> preview_anchor_or_pointer(const TypedTriggerParts& parts,
                                                          std::optional<core::ScreenRect> placement,
                                                          std::uint64_t window);
// An open field offer of `window` takes the trigger as its lead entry; the preview's position
// then, when the offer holds clips.
std::optional<AnnouncePosition> make_room_in_field_offer(FieldAssistRecord& record, std::uint64_t window,
                                                         const std::string& trigger);

// The accept key was pressed on the offer with this id: the trigger is replaced by its clip, in
// the page or by the desktop paste; the key goes on whenever that cannot go ahead.
void replace_accepted_trigger(TypedTriggers& triggers, FieldAssistRecord& record, AppState& state,
                              std::uint64_t offer_id);

// The typed trigger's events (a trigger seen, accepted or withdrawn; its preview shown, drawn
// or gone); true when the event was the typed trigger's own.
bool handle_typed_trigger_event(TypedTriggers& triggers, FieldAssistRecord& record, AppState& state,
                                FieldAssistEvent& event);

// Hands field assist the typed trigger's handlers; `state` is looked up at each event.
void install_typed_triggers(const std::shared_ptr<FieldAssistRecord>& record, std::shared_ptr<TypedTriggers> triggers,
                            std::function<std::shared_ptr<AppState>()> state);

}  // namespace qm::app
