#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/windows/queue/queue_row.h"
#include "app/windows/queue/queue_window_payload.h"
#include "core/placement/screen_geometry.h"
#include "core/settings/settings_values.h"

namespace qm::app {

class NoticeTimers;

// What the queue window is doing; its names appear in the log exactly so.
enum class QueueWindowMode : std::uint8_t { Hidden = 0, OpenInPopup = 1, Pinned = 2, Placing = 3 };

// Where the user dragged the queue window, kept for the `queuePlacement` it was dragged under.
struct QueueDraggedPlace {
  std::string monitor_id;
  std::string monitor_name;
  core::ScreenRect work_area;
  std::int32_t dip_x = 0, dip_y = 0;
  QueuePlacement placement = QueuePlacement::Popup;
  bool operator==(const QueueDraggedPlace&) const = default;
};

// A monitor the queue window's placement remembered, with what it was worked out for: the
// next placement of the same mode, rows and `queuePlacement` keeps it.
struct QueuePlaceMemo {
  core::MonitorContext monitor;
  QueueWindowMode mode = QueueWindowMode::Hidden;
  std::uint64_t rows = 0;
  QueuePlacement placement = QueuePlacement::Popup;
};

// At most three moves are logged a second unless the mode changed; the rest are counted.
struct QueueMoveLog {
  std::optional<std::chrono::steady_clock::time_point> window_start;
  std::uint32_t logged = 0;
  std::uint64_t left_out = 0;
};

// The region last applied to the window: clipped to its card at y with width x height.
struct QueueCardClip {
  bool clipped = false;
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const QueueCardClip&) const = default;
};

// The queue window's record: what it shows, where it is going and what the page has said. Its
// window is changed only on the event loop, by the refresh; other threads post a refresh
// (`post_refresh`). The locks are each held to copy or swap a few members, never across a window
// call, an emit or another lock.
struct QueueWindowRecord {
  static constexpr std::string_view kStateName = "the queue window state";

  std::atomic<bool> cloaked{false};  // cloaked while positioning mode holds it
  std::atomic<bool> pinned{false};   // pinned by the user: it stays where the user works
  std::atomic<bool> placing{false};  // part of the popup's positioning mode
  std::atomic<bool> placing_shown{false};  // positioning mode laid the window out: it may show
  std::atomic<bool> asked{false};      // the popup asked for the window although the queue is empty
  std::atomic<bool> collapsed{false};  // the popup collapsed its own queue part
  std::atomic<bool> page_ready{false};
  // Above zero while a popup command must not be disturbed (a save of the places in progress):
  // nothing is kept or shown then outside positioning mode (hiding is not held back); the release
  // of the last hold posts one refresh.
  std::atomic<std::int32_t> refresh_hold{0};
  std::atomic<bool> missing_said{false};  // the log told that there is no queue window

  // Posts a refresh of the window to the event loop; unset until the window's install step.
  std::function<void()> post_refresh;
  // Rebuilds the rows off the event loop, then refreshes; unset until the rows' install step.
  std::function<void()> refresh_rows;
  // The clock the window's timers wait on (the fade-in, the hide's re-check, the moves).
  std::shared_ptr<NoticeTimers> timers;

  std::atomic<bool> rows_rebuild_queued{false};  // a rebuild of the rows waits to run
  // Held by a running rebuild; once the program stops (the stop step waits for a running one),
  // no rebuild reads the store or the desktop again.
  std::mutex rows_job_lock;
  bool rows_jobs_stopped = false;

  // Held across one whole rebuild of the rows (their reading, swap and the mark's move): the page's
  // ready and a listener's job may rebuild at once, and one rebuild's swap between another's swap
  // and mark move left the mark on a row that went, or stale rows in place of newer ones.
  std::mutex rows_build_lock;
  // The rows the window lists (at most 50) and how many entries are queued.
  std::mutex rows_lock;
  std::vector<QueueRow> rows;
  std::uint64_t total = 0;

  // The entry that has the keyboard in the popup's queue list.
  std::mutex mark_lock;
  std::optional<std::uint64_t> marked;

  std::atomic<bool> drag_active{false};  // the user drags the window by its card
  std::atomic<std::uint64_t> move_generation{0};  // raised to make pending fades and moves fall away

  std::mutex clip_lock;
  QueueCardClip card_clip;

  std::mutex place_lock;  // the dragged place's own lock
  std::optional<QueueDraggedPlace> dragged_place;

  // The main lock: every member below is read and written under it, and only briefly.
  std::mutex lock;
  std::optional<std::chrono::steady_clock::time_point> fade_out_since;  // fading out since
  bool gliding = false;       // moving to `last_target`
  bool fading_across = false;  // fading out to reappear at `last_target`
  std::optional<core::ScreenRect> last_target;
  std::optional<std::uint32_t> list_margin;  // DIP above and below the card while placing
  bool queue_list_open = false;  // the list of places is open in positioning mode
  std::uint64_t fade_generation = 0;  // the move a cross-fade belongs to
  // A show's fade-in waits for the window to be drawn: outstanding, and for which show.
  bool show_pending = false;
  std::uint64_t show_generation = 0, show_counter = 0;
  std::optional<QueueWindowData> last_data;  // as last sent with "queue-window:data"
  std::optional<QueuePlaceMemo> tray_memo, own_memo;
  QueueMoveLog move_log;
  bool faded = false;  // the last fade told the page to fade out
  std::optional<QueueWindowMode> mode;  // none until the first refresh decided (counts as Hidden)
};

}  // namespace qm::app
