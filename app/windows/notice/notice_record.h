#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/windows/notice/notice_timers.h"
#include "app/windows/notice/toast.h"
#include "app/windows/popup/popup_record.h"
#include "base/id.h"
#include "core/placement/notice_placement.h"

namespace qm::app {

class Shell;

// The screen corner the notice window belongs to: "topLeft", "topRight", "bottomLeft",
// "bottomRight".
using NoticeCorner = core::Corner;
inline constexpr std::string_view kNoticeCornerNames[] = {"topLeft", "topRight", "bottomLeft", "bottomRight"};
inline std::string_view notice_corner_name(NoticeCorner corner) {
  return kNoticeCornerNames[static_cast<std::size_t>(corner) & 3];
}

// The notice window's rectangle (px), its width in DIP and its corner.
using NoticePlacement = core::NoticeWindowPlace;

// A reminder waiting to be shown as the card.
struct DueReminder {
  std::string place;
  std::optional<std::string> title;
  Id reminder_id;
  Id clip_id;
  std::chrono::year_month_day date{};
  std::uint16_t minute = 0;
  bool shown = false;
};

// A reminder that was shown or handled, for recording with its assignment.
struct ShownReminder {
  Id reminder_id;
  std::chrono::year_month_day date{};
  std::uint16_t minute = 0;
  friend bool operator==(const ShownReminder&, const ShownReminder&) = default;
};

// The notice window's one record: what it shows, numbered by `sequence` so that a late job
// for an older notice leaves the window alone, and the waiting toast, reminders and pick hint.
// Window calls and emits happen only on the event loop; other threads touch the atomics and the
// small locks, each held for a read or a swap.
struct NoticeRecord : std::enable_shared_from_this<NoticeRecord> {
  static constexpr std::string_view kStateName = "the notice state";

  Shell* app = nullptr;  // the shell outlives its records
  std::optional<PopupSystem> system;
  std::shared_ptr<const platform::ScreenMonitors> screen;
  std::shared_ptr<platform::WindowStyles> styles;
  std::function<std::uint32_t()> windows_build;  // unset: 0
  std::shared_ptr<NoticeTimers> timers = std::make_shared<NoticeTimers>();

  // Installed by start-up.
  std::function<bool()> popup_visible;
  std::function<std::optional<NoticePlacement>()> place_card;
  std::function<void(std::vector<ShownReminder>)> record_reminder_marks;
  std::function<std::optional<core::ScreenRect>()> place_pick_bar;
  std::function<void(std::uint64_t)> preview_replaced;

  std::atomic<std::uint64_t> sequence{0};
  std::atomic<std::uint64_t> copied_token{0};
  std::atomic<std::uint64_t> card_token{0};
  std::atomic<std::uint64_t> preview_token{0};
  std::atomic<std::uint64_t> hint_token{0};
  std::atomic<bool> hovered{false};
  std::atomic<bool> quiet{false};
  std::atomic<bool> bar_collapsed{false};

  LockedValue<std::optional<core::ScreenRect>> last_toast_place;
  LockedValue<NoticeCorner> corner{};

  // The page lock: whether the page listens, and the one toast that waits until it does.
  std::mutex page_lock;
  bool page_ready = false;
  std::optional<std::pair<Toast, std::optional<NoticePlacement>>> pending_toast;

  // The reminder lock.
  std::mutex reminder_lock;
  std::vector<DueReminder> due_reminders;
  std::set<std::pair<Id, std::uint16_t>> handled_reminders;
  std::chrono::year_month_day reminder_date{};  // the day the list and the handled set belong to

  LockedValue<std::optional<Toast>> pick_hint;

  NoticeRecord() { corner.set(NoticeCorner::kBottomRight); }
};

}  // namespace qm::app
