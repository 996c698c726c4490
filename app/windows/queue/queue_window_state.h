#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/windows/queue/queue_row.h"
#include "core/placement/screen_geometry.h"
#include "core/settings/settings_values.h"

namespace qm::app {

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

// The region last applied to the window: clipped to its card at y with width x height.
struct QueueCardClip {
  bool clipped = false;
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const QueueCardClip&) const = default;
};

// The queue window's record, as far as the popup reads it: whether the queue window is cloaked,
// and under its main lock the motion that decides what the queue window covers on the screen.
// The queue window's own code keeps the rest of its state here as it comes.
struct QueueWindowState {
  static constexpr std::string_view kStateName = "the queue window state";

  std::atomic<bool> cloaked{false};  // cloaked while positioning mode holds it
  std::atomic<bool> pinned{false};   // pinned by the user: it stays where the user works
  std::atomic<bool> placing{false};  // part of the popup's positioning mode
  std::atomic<bool> asked{false};      // the popup asked for the window although the queue is empty
  std::atomic<bool> collapsed{false};  // the popup collapsed its own queue part
  std::atomic<bool> page_ready{false};

  // Posts a refresh of the window to the event loop; unset until the window's install step.
  std::function<void()> post_refresh;
  // While above zero the refresh leaves the window's data and showing alone (a save of the
  // places in progress); the release of the last hold posts one refresh.
  std::atomic<std::uint32_t> refresh_holds{0};

  std::atomic<bool> rows_rebuild_queued{false};  // a rebuild of the rows waits to run
  // Held by a running rebuild; once the program stops (the stop step waits for a running one),
  // no rebuild reads the store or the desktop again.
  std::mutex rows_job_lock;
  bool rows_jobs_stopped = false;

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
};

}  // namespace qm::app
