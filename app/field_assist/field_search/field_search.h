#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/field_assist/field_assist_record.h"
#include "app/field_assist/field_paste/field_paste.h"
#include "base/id.h"
#include "base/log.h"
#include "core/field_assist/clip_label.h"
#include "core/placement/screen_geometry.h"
#include "platform/field_reader/field_requests.h"
#include "platform/key_capture/key_capture_event.h"

namespace qm::platform {
class KeyCapture;
}

namespace qm::app {

class StateStore;

struct AppState;
struct NoticeRecord;

// Field search's log ("quillmere_lib::field_search").
inline log::Logger& field_search_log() { return log::get("quillmere_lib::field_search"); }

// The key capture's news of a search, as it sends them: `QueryBegun` (begun by the typed trigger
// when the hook sent it), `QueryText` (the whole query so far), `QueryMove`, `QueryAccept` (the
// selected row is chosen), `QueryCancel` (taken back: what was typed goes away), `QueryEnded`.
using FieldSearchEvent = platform::capture_event::Query;

// One row of the search box.
struct SearchHit {
  Id clip;
  ClipLabel label;
  friend bool operator==(const SearchHit&, const SearchHit&) = default;
};

// A search's rows: `held_back` keeps the pictures and files of a text-first recent list until
// its last page is in.
struct SearchResult {
  std::vector<SearchHit> hits;
  std::vector<SearchHit> held_back;
  std::size_t selected = 0;
  std::size_t first_row = 0;
  bool more_to_load = false;
};

// One clip while it is graded.
struct SearchEntry {
  std::optional<std::string> title;
  std::string text;  // the clip's searchable text
  bool non_text = false;
  bool masked = false;
};

// A graded row: ordered by `demoted`, then `grade`; `index` is its place in the store's list.
struct SearchGrade {
  bool demoted = false;
  std::uint8_t grade = 0;
  std::size_t index = 0;
};

// Where the box stands beside its anchor.
inline constexpr std::uint8_t kBoxBelow = 0;
inline constexpr std::uint8_t kBoxAbove = 1;
inline constexpr std::uint8_t kNoBox = 2;  // no monitor for the anchor
// The box shows this many rows.
inline constexpr std::size_t kBoxRows = 6;

// The one open search.
struct FieldSearchSession {
  std::string query;
  std::vector<SearchHit> hits;
  std::vector<SearchHit> held_back;
  std::size_t selected = 0;
  std::size_t first_row = 0;
  bool more_to_load = false;  // the recent list, with more pages perhaps
  std::uint64_t token = 0;
  std::uint64_t window = 0;
  std::uint64_t loaded = 0;  // recent rows fetched so far: the next page's offset
  core::ScreenRect box;
  std::uint8_t box_placement = kNoBox;
  bool files_only = false;   // the desktop or a taskbar: pictures and files only
  bool text_first = false;   // a single-line field: pictures and files after the texts
  bool erase_typed = false;  // what was typed for the search reached the field
};

// What field search asks of the desktop, the key capture and the notice window. Unset calls
// answer none, no or nothing.
struct FieldSearchParts {
  std::shared_ptr<platform::KeyCapture> keys;
  std::function<std::optional<core::ScreenRect>(std::uint64_t window)> caret_rect;
  std::function<std::optional<core::MonitorContext>(const core::ScreenRect&)> monitor_of_rect;
  std::function<std::optional<std::pair<std::int32_t, std::int32_t>>()> cursor_position;
  // The focused field's lines: the extension's report of the page field, else the field reader.
  std::function<platform::FieldLineMode(std::uint64_t window)> line_mode;
  // The field reader's yes to the text question (within its 150 ms).
  std::function<bool(std::uint64_t window)> field_text;
  // One batch: the held modifiers up, `count` Backspaces, the held Shift keys down again; false
  // when the system did not take it whole.
  std::function<bool(std::uint16_t count)> send_backspaces;
  std::function<void(std::string key)> show_toast;
  std::weak_ptr<NoticeRecord> notice;
  std::function<std::optional<std::uint32_t>(std::uint64_t window)> process_of_window;
  // The browser bridge told that a field search runs in that browser process, or (none) that the
  // one it was told of is over; true when a page's extension was told.
  std::function<bool(std::optional<std::uint32_t> browser_pid)> note_search_in_browser;
};

// Field search's share of field assist: the open search under its own lock, and its reach.
struct FieldSearches {
  static constexpr std::string_view kStateName = "the field search";
  std::mutex lock;
  std::optional<FieldSearchSession> session;
  FieldSearchParts parts;
  std::shared_ptr<const FieldPaste> paste;  // the chosen clip goes in on its road
  std::weak_ptr<FieldAssistRecord> record;  // the box's preview bookkeeping
  std::atomic<bool> browser_told{false};    // a page's extension knows of the open search
};

// Lower case, then canonical composition; invalid UTF-8 replaced. The query and every text are
// compared in this form.
std::string search_form(std::string_view text);
// The grade of a clip for a query already in search form (0 to 4), none when it does not match.
std::optional<std::uint8_t> match_search_entry(const SearchEntry& entry, std::string_view query_form);

// The clips a query finds, graded; an empty query gives nothing yet, with `more_to_load`.
SearchResult search_clips_for_field(const AppState& state, std::string_view query, bool files_only, bool text_first);
// Pages the recent clips in while the selection is within 6 rows of the end of what is loaded.
void load_more_recent_clips(const AppState& state, FieldSearchSession& session);
// Moves the selection one row and keeps it in the box's rows; a typed query's short list wraps.
void move_search_selection(FieldSearchSession& session, bool down);

// How many Backspaces erase `typed` characters: one more when the field reader says so.
std::uint16_t count_erase(const FieldSearchParts& parts, std::size_t typed, std::uint64_t window);
// Sends the Backspaces, but only while `window`'s root is in front: typed text of another program
// is never erased. False (logged) when nothing was erased.
bool erase_typed_characters(const FieldSearches& searches, std::uint64_t window, std::uint16_t count);
// The chosen clip goes into the window on the field paste's road, erasing `erase` characters
// first; returns at once.
void put_search_choice_in(const FieldSearches& searches, ResolvedClip clip, std::uint64_t window, std::uint16_t erase);

// The key capture's news of a search, on the field-assist thread.
void handle_field_search_event(FieldSearches& searches, FieldAssistRecord& record, AppState& state,
                               const FieldSearchEvent& event);
// Ends the open search (and its key capture) and hides its box.
void end_field_search(FieldSearches& searches, FieldAssistRecord& record);
void hide_field_search_box(FieldSearches& searches, FieldAssistRecord& record);
void show_field_search_box(FieldSearches& searches, const AppState& state, const FieldSearchSession& session);

// The field-search hotkey: hands the keys of the window in front to the key capture, which then
// reports the search's beginning; or says why it starts none. The hotkey's thread.
void on_field_search_hotkey(FieldSearches& searches, FieldAssistRecord& record, AppState& state);

// Registers the searches' record and hands field assist the search's handler and the popup's way
// of ending it; `state` is looked up at each event.
void install_field_search(StateStore& records, const std::shared_ptr<FieldAssistRecord>& record,
                          std::shared_ptr<FieldSearches> searches, std::function<std::shared_ptr<AppState>()> state);

}  // namespace qm::app
