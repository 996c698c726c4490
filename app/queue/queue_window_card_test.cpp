// The queue window's card while it is placed, and its drag by the card outside positioning mode.
#include "app/queue/queue_window_card.h"

#include "app/windows/placing/testing/placing_fixture.h"
#include "platform/window/window_style.h"

namespace qm::app {
namespace {

using namespace testing_placing;

class QueueWindowCardTest : public PlacingFixture {
 public:
  std::uint64_t queue_window() { return *queue_window_hwnd(*popup_); }
  void place_queue(ScreenRect r) {
    ASSERT_TRUE(popup_->styles->place_window(queue_window(), r.x, r.y, r.width, r.height, false));
  }
  void placing_with_margin(std::uint32_t margin) {
    popup_->queue->placing.store(true);
    std::lock_guard lock(popup_->queue->lock);
    popup_->queue->list_margin = margin;
  }
  std::optional<os::Rect> region() {
    auto r = desktop_.windows().snapshot(queue_window()).value().region;
    return r ? std::optional(r->rect) : std::nullopt;
  }
  // The drag's thread ends first; the drag stays active until its end job has run on the event
  // loop, so nothing reads the window's place before the drag has stored it.
  void finish_queue_drag() {
    {
      std::lock_guard lock(popup_->placing.thread_lock);
      if (popup_->placing.queue_window_drag.joinable()) popup_->placing.queue_window_drag.join();
    }
    EXPECT_TRUE(popup_->queue->drag_active.load()) << "the drag ended before its end job ran";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (popup_->queue->drag_active.load() && std::chrono::steady_clock::now() < deadline)
      if (shell_.run_posted() == 0) std::this_thread::yield();
    ASSERT_FALSE(popup_->queue->drag_active.load()) << "the drag did not end";
    settle();
  }
  std::optional<QueueDraggedPlace> dragged_place() {
    std::lock_guard lock(popup_->queue->place_lock);
    return popup_->queue->dragged_place;
  }
};

TEST_F(QueueWindowCardTest, TheCardIsTheBandBetweenTheListMarginsAtTheMonitorsDpi) {
  os::MonitorLayout sharp;
  sharp.bounds = {0, 0, 2880, 1620};
  sharp.work = {0, 0, 2880, 1560};
  sharp.dpi = 144;
  sharp.primary = true;
  desktop_.monitors().update_monitor(desktop_.monitors().primary_monitor(), sharp);
  placing_with_margin(100);
  struct Row {
    std::int32_t height;
    os::Rect region;  // the rounded rectangle reaches one pixel past the card
  };
  const Row rows[] = {{400, {0, 150, 541, 251}}, {300, {0, 150, 541, 151}}};
  for (const Row& row : rows) {
    place_queue({100, 100, 540, row.height});
    clip_queue_window_to_card(*popup_, queue_window());
    EXPECT_EQ(region(), row.region) << row.height;
  }
}

TEST_F(QueueWindowCardTest, TheSameCardIsClippedOnceAndNothingIsClippedOpenOrOutsideTheMode) {
  place_queue({100, 100, 360, 262});
  clip_queue_window_to_card(*popup_, queue_window());  // outside the mode
  EXPECT_EQ(region(), std::nullopt);
  placing_with_margin(50);
  {
    std::lock_guard lock(popup_->queue->lock);
    popup_->queue->queue_list_open = true;
  }
  clip_queue_window_to_card(*popup_, queue_window());  // the list is open
  EXPECT_EQ(region(), std::nullopt);
  {
    std::lock_guard lock(popup_->queue->lock);
    popup_->queue->queue_list_open = false;
  }
  clip_queue_window_to_card(*popup_, queue_window());
  EXPECT_EQ(region(), (os::Rect{0, 50, 361, 213}));
  // A second clip of the same card makes no call: one that failed would say so.
  desktop_.windows().set_region_failures(true, true);
  clip_queue_window_to_card(*popup_, queue_window());
  EXPECT_FALSE(log_.contains("clipping the queue window to its card failed"));
  desktop_.windows().set_region_failures(false, false);
  // Placing ends: the window is unclipped, hidden, back at its card's size, no-activate again.
  finish_queue_placing(*popup_);
  const auto seen = desktop_.windows().snapshot(queue_window()).value();
  EXPECT_EQ(seen.region, std::nullopt);
  EXPECT_EQ(seen.rect, (os::Rect{100, 150, 460, 312}));
  EXPECT_EQ(seen.style & os::kWsVisible, 0u);
  EXPECT_NE(seen.ex_style & os::kWsExNoActivate, 0u);
  EXPECT_FALSE(popup_->queue->placing.load());
  // Unclipping a window that is not clipped makes no call.
  desktop_.windows().set_region_failures(true, true);
  unclip_queue_window(*popup_, queue_window());
  EXPECT_FALSE(log_.contains("the queue window stays clipped"));
}

TEST_F(QueueWindowCardTest, ADragThatNeverMovesStoresAndLogsNothing) {
  place_queue({1000, 600, 360, 118});
  desktop_.monitors().script_pointer({held(0, 1010, 610), held(100, 1010, 610), released(200, 1010, 610)});
  ASSERT_TRUE(start_queue_window_drag(popup_));
  finish_queue_drag();
  EXPECT_EQ(dragged_place(), std::nullopt);
  EXPECT_FALSE(log_.contains("queue window moved (drag)"));
}

TEST_F(QueueWindowCardTest, ADragToTheWorkAreasLeftEdgeStoresDipXZero) {
  place_queue({1000, 600, 360, 118});
  desktop_.monitors().script_pointer(
      {held(0, 1010, 610), held(24, 500, 400), held(48, -300, 400), released(72, -300, 400)});
  ASSERT_TRUE(start_queue_window_drag(popup_));
  finish_queue_drag();
  const auto seen = desktop_.windows().snapshot(queue_window()).value().rect;
  EXPECT_EQ(seen.left, 0);
  const auto place = dragged_place();
  ASSERT_TRUE(place);
  EXPECT_EQ(place->dip_x, 0);
  EXPECT_EQ(place->dip_y, 390);
  EXPECT_EQ(place->placement, QueuePlacement::Popup);
  EXPECT_FALSE(place->monitor_name.empty());
  EXPECT_TRUE(log_.contains("queue window moved (drag)"));
}

TEST_F(QueueWindowCardTest, PlacingStartingMidDragEndsItWithoutADraggedPlace) {
  place_queue({1000, 600, 360, 118});
  desktop_.monitors().script_pointer({held(0, 1010, 610), held(24, 500, 400)});  // held on and on
  ASSERT_TRUE(start_queue_window_drag(popup_));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (desktop_.windows().snapshot(queue_window()).value().rect.left != 490 && std::chrono::steady_clock::now() < deadline)
    if (shell_.run_posted() == 0) std::this_thread::yield();  // until the first move landed
  popup_->queue->placing.store(true);
  finish_queue_drag();
  EXPECT_EQ(dragged_place(), std::nullopt);
  EXPECT_EQ(desktop_.windows().snapshot(queue_window()).value().rect.left, 490);
}

}  // namespace
}  // namespace qm::app
