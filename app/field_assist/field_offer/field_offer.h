#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/field_assist/field_assist_record.h"
#include "app/field_assist/field_paste/field_paste.h"
#include "core/assignments/focused_field.h"
#include "core/assignments/watched_field.h"
#include "core/placement/screen_geometry.h"

namespace qm::platform {
class KeyCapture;
}

namespace qm::app {

class Shell;
struct AppState;
struct NoticeRecord;

// The focused page field the browser extension reports for a browser window's process.
struct ReportedPageField {
  std::uint32_t browser_pid = 0;
  std::uint32_t field = 0;
  std::optional<std::string> page_key;
};

// What the offer reaches of the desktop, the key capture, the field watch and the notice window.
// Unset calls answer none, no or do nothing.
struct FieldOfferParts {
  std::shared_ptr<platform::KeyCapture> keys;
  Shell* app = nullptr;  // the notice window's offer display and announcements
  std::weak_ptr<NoticeRecord> notice;
  std::shared_ptr<const FieldPaste> paste;
  // The field watch's current focus serial; unset: every serial is current.
  std::function<std::uint64_t()> current_serial;
  std::function<std::optional<std::uint32_t>(std::uint64_t window)> process_of_window;
  std::function<bool(std::uint64_t window)> runs_elevated;  // unset: elevated
  std::function<bool(std::uint64_t window)> uses_input_method;
  std::function<std::optional<core::ScreenRect>(std::uint64_t window)> caret_rect;
  std::function<void(std::uint32_t process_id, std::uint64_t window, std::optional<core::ScreenRect> caret,
                     std::uint64_t token, bool fixed_caret)>
      set_watch_target;
  std::function<bool(std::uint64_t window, std::vector<std::int32_t> runtime_id, std::optional<std::string> page_key)>
      still_focused;
  std::function<std::optional<ReportedPageField>(std::uint64_t window)> page_field_of_process;
  // A window owned by the field's window stands where the preview would go.
  std::function<bool(std::uint64_t window, const std::optional<core::ScreenRect>& caret)> covered;
  // The notice window shows something else (a typed trigger's preview, a search).
  std::function<bool()> notice_busy;
  // Whether the extension reports this browser process's fields itself (none: no connection).
  std::function<std::optional<bool>(std::uint32_t process_id)> extension_serves;
  // The local date and second of the day the assignments' schedules are read at.
  std::function<std::pair<std::chrono::year_month_day, std::uint32_t>()> local_now;
};

// A runtime id of a web-page field the extension reported: 0x80000000, the window, the field.
bool is_page_field_id(const std::vector<std::int32_t>& runtime_id);

// The watched list with the entry of `key` (clip, assignment) given the page facts of `field`;
// none when the entry is missing, already has page facts, or the field has none to give.
std::optional<std::vector<WatchedField>> find_watched_field(const std::vector<WatchedField>& watched,
                                                            const std::pair<Id, Id>& key, const FocusedField& field);

// Under the offer's lock: the pick of the offer of `owner` goes (its preview cleared, the
// capture handed back, "hidden" announced with `announce`).
void release_field_offer_pick(FieldAssistRecord& record, const FieldOfferParts& parts, const AppState& state,
                              std::uint64_t owner, bool announce);
// The same field was described again under `serial`: the offer keeps it as its latest owner
// while the key capture still holds the field's keys, else it ends.
void refresh_field_offer_owner(FieldAssistRecord& record, const FieldOfferParts& parts, std::uint64_t serial,
                               bool screen_reader);

// The field-offer news of the field-assist thread: field news, the offer keys 0 to 5, the
// preview's handshake and a new watch list.
void handle_field_offer_news(FieldAssistRecord& record, const FieldOfferParts& parts, AppState& state,
                             FieldAssistEvent& event);
void handle_offer_key(FieldAssistRecord& record, const FieldOfferParts& parts, AppState& state,
                      const assist_event::OfferKey& key);

// Hands field assist the offer's handler and fills the notice window's seams.
void install_field_offer(const std::shared_ptr<FieldAssistRecord>& record, std::shared_ptr<FieldOfferParts> parts,
                         std::function<std::shared_ptr<AppState>()> state);

}  // namespace qm::app
