// Copy and cut to the queue over a real start, timed by the desktop's manual clock: the keys go
// to the editor, the capture side answers within its window, and the toast (or the pinned queue
// window) tells the user.
#include "app/capture/queue_copy_wait.h"
#include "app/queue/testing/queue_road_fixture.h"
#include "app/windows/queue/queue_window_record.h"
#include "core/capture/capture_host.h"
#include "core/capture/privacy_decision.h"
#include "core/clipboard/clipboard_snapshot.h"
#include "core/keys/hotkey.h"
#include "os/simulated/simulated_monitors.h"
#include "os/virtual_keys.h"
#include "os/window_constants.h"
#include "platform/hotkey/hotkey_slot.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using testing_queue::QueueRoadFixture;
using testing_queue::ordered_json;

class CopyToQueueTest : public QueueRoadFixture {
 public:
  void SetUp() override {
    QueueRoadFixture::SetUp();
    capture_ = records_->find<CaptureRecord>();
    ASSERT_EQ(state_->platform->hotkeys.copy_to_queue->hotkey_set_binding(*parse_hotkey("Ctrl+Alt+C")),
              platform::HotkeyOutcome::Registered);
    ASSERT_EQ(state_->platform->hotkeys.cut_to_queue->hotkey_set_binding(*parse_hotkey("Ctrl+Alt+X")),
              platform::HotkeyOutcome::Registered);
  }
  // The earlier press's action has ended (its wait is over and its toast chosen).
  void finished() {
    settle_until([&] { return !capture_->queue_copy->waiting(); });
    ASSERT_FALSE(capture_->queue_copy->waiting());
  }
  // The hotkey is pressed; the action has sent its keys and waits for the capture side.
  void press(char key) {
    finished();
    desktop_.input().press_chord({os::kVkLControl, os::kVkLMenu}, key);
    settle_until([&] { return capture_->queue_copy->waiting(); });
    ASSERT_TRUE(capture_->queue_copy->waiting());
  }
  void advance(std::chrono::milliseconds by) {
    desktop_.clock().advance(by);
    settle();
  }
  // The capture side stored a clip of the editor's copy.
  void stored(const Id& clip) {
    auto read = state_->store->get_clip(clip);
    ASSERT_TRUE(read && *read);
    capture_->host->notify_clip_listeners(**read);
  }
  // The capture side refused the editor's copy.
  void refused(SkipReason reason) {
    ClipboardSnapshot copy;
    copy.text = "secret";
    AppFacts app;
    app.display_name = "Editor";
    app.process_name = "editor";
    copy.source_app = std::move(app);
    capture_->host->notify_capture_listeners(copy, skip_decision(reason, "x"));
  }
  bool keys_sent(std::uint32_t vk) {
    return std::ranges::any_of(desktop_.input().injected_keys(), [vk](const auto& k) { return k.vk == vk; });
  }
  std::vector<std::string> wait_for_toasts(std::size_t count) {
    settle_until([&] { return toasts().size() >= count; });
    return toast_keys();
  }

  std::shared_ptr<CaptureRecord> capture_;
};

TEST_F(CopyToQueueTest, NothingCopiedTellsSoAfterEightHundredMilliseconds) {
  press('C');
  EXPECT_TRUE(keys_sent('C'));
  advance(799ms);
  EXPECT_TRUE(toasts().empty());
  advance(1ms);
  EXPECT_EQ(wait_for_toasts(1), (std::vector<std::string>{"toast.copyToQueueNothing"}));
  EXPECT_EQ(queue().queue_len(), 0u);
}

TEST_F(CopyToQueueTest, AClipStoredWithinTheWindowIsQueuedWithTheCount) {
  queue().queue_append(text_clip("before"));
  const Id copied = text_clip("copied");
  press('C');
  advance(100ms);
  stored(copied);
  const auto keys = wait_for_toasts(1);
  EXPECT_EQ(keys, (std::vector<std::string>{"toast.copiedToQueue"}));
  EXPECT_EQ(toasts()[0]["args"], (ordered_json{{"count", 2}}));
  EXPECT_EQ(queued_clips().back(), copied);
  EXPECT_EQ(events("queue:changed", "popup").size(), 2u) << "the queue's listener told the pages";

  press('X');
  EXPECT_TRUE(keys_sent('X'));
  stored(text_clip("cut"));
  wait_for_toasts(2);
  EXPECT_EQ(toasts()[1]["key"], "toast.cutToQueue");
  EXPECT_EQ(toasts()[1]["args"], (ordered_json{{"count", 3}}));
}

TEST_F(CopyToQueueTest, AClipStoredAfterTheWindowIsNotQueuedAndTheWaitRunsOut) {
  const Id late = text_clip("late");
  press('C');
  advance(600ms);
  stored(late);
  settle();
  EXPECT_TRUE(toasts().empty()) << "a late copy does not end the wait at once";
  EXPECT_TRUE(capture_->queue_copy->waiting());
  advance(200ms);
  EXPECT_EQ(wait_for_toasts(1), (std::vector<std::string>{"toast.copyToQueueNothing"}));
  EXPECT_EQ(queue().queue_len(), 0u);
}

TEST_F(CopyToQueueTest, AClipQueuedAlreadyIsNotAddedAgainForCopyOrCut) {
  const Id queued = text_clip("queued");
  queue().queue_append(queued);
  for (char key : {'C', 'X'}) {
    press(key);
    stored(queued);
  }
  EXPECT_EQ(wait_for_toasts(2), (std::vector<std::string>{"toast.copyToQueueAlready", "toast.copyToQueueAlready"}));
  EXPECT_EQ(queue().queue_len(), 1u);
}

TEST_F(CopyToQueueTest, AnElevatedProgramInFrontGetsNoKeysAndTheToastComesAtOnce) {
  os::Hwnd area = 0;
  editor_window("C:\\Admin\\tool.exe", os::kIntegrityHigh, &area);
  desktop_.windows().user_activates(area);
  desktop_.input().press_chord({os::kVkLControl, os::kVkLMenu}, 'X');
  EXPECT_EQ(wait_for_toasts(1), (std::vector<std::string>{"toast.cutToQueueElevated"}));
  EXPECT_FALSE(keys_sent('X'));
  EXPECT_FALSE(capture_->queue_copy->waiting());
}

TEST_F(CopyToQueueTest, ThePinnedQueueWindowOnTheSameMonitorSpeaksForItself) {
  // The window's refresh of the empty queue would fade out the window shown below.
  queue_window_caught_up(0);
  const os::Hwnd queue_window = *shell_.window_handle("queue");
  ASSERT_TRUE(desktop_.windows().set_window_pos(queue_window, 0, 1500, 100, 300, 400, 0));
  desktop_.windows().show_window(queue_window, os::kSwShowNoActivate);
  popup_->queue->pinned.store(true);
  press('C');
  stored(text_clip("seen in the queue window"));
  finished();
  advance(1'000ms);
  EXPECT_TRUE(toasts().empty());
  EXPECT_EQ(queue().queue_len(), 1u);
  // The window's own refresh for that entry places it; the move below comes after it.
  queue_window_caught_up(1);

  // Shown on another monitor, it is not where the user works.
  os::MonitorLayout second;
  second.bounds = {1920, 0, 3840, 1080};
  second.work = {1920, 0, 3840, 1040};
  second.device_name = "\\\\.\\DISPLAY2";
  desktop_.monitors().add_monitor(second);
  ASSERT_TRUE(desktop_.windows().set_window_pos(queue_window, 0, 2500, 100, 300, 400, 0));
  press('C');
  stored(text_clip("told by a toast"));
  EXPECT_EQ(wait_for_toasts(1), (std::vector<std::string>{"toast.copiedToQueue"}));
  EXPECT_EQ(toasts()[0]["args"], (ordered_json{{"count", 2}}));
}

TEST_F(CopyToQueueTest, ARefusedCopyIsToldByTheRulesToastOrAsNothingWhenTheRulesGiveNoNotice) {
  press('C');
  refused(SkipReason::Concealed);
  EXPECT_EQ(wait_for_toasts(1), (std::vector<std::string>{"toast.discardedMarkedPrivateBy"}));
  EXPECT_EQ(toasts()[0]["args"], (ordered_json{{"app", "Editor"}}));
  press('X');
  refused(SkipReason::Unsupported);
  EXPECT_EQ(wait_for_toasts(2)[1], "toast.copyToQueueNothing");
  EXPECT_EQ(queue().queue_len(), 0u);
}

TEST_F(CopyToQueueTest, KeysThatCannotBeSentSaySoAndOpenNoCaptureWindow) {
  desktop_.input().set_injection_limit(0);
  desktop_.input().press_chord({os::kVkLControl, os::kVkLMenu}, 'C');
  EXPECT_EQ(wait_for_toasts(1), (std::vector<std::string>{"toast.copyToQueueFailed"}));
  desktop_.input().press_chord({os::kVkLControl, os::kVkLMenu}, 'X');
  EXPECT_EQ(wait_for_toasts(2)[1], "toast.cutToQueueFailed");
  desktop_.input().set_injection_limit(std::nullopt);
  stored(text_clip("copied later"));
  settle();
  EXPECT_EQ(queue().queue_len(), 0u) << "no press waits for it";
  EXPECT_EQ(toasts().size(), 2u);
}

TEST_F(CopyToQueueTest, ASecondPressEndsTheFirstsWaitWithNothingAndGetsTheClip) {
  press('C');
  desktop_.input().press_chord({os::kVkLControl, os::kVkLMenu}, 'C');
  EXPECT_EQ(wait_for_toasts(1), (std::vector<std::string>{"toast.copyToQueueNothing"})) << "at once, not after 0.8 s";
  settle_until([&] { return capture_->queue_copy->waiting(); });
  stored(text_clip("copied"));
  EXPECT_EQ(wait_for_toasts(2)[1], "toast.copiedToQueue");
  EXPECT_EQ(toasts()[1]["args"], (ordered_json{{"count", 1}}));
}

TEST_F(CopyToQueueTest, AHiddenPinnedQueueWindowSpeaksWhereItWillOpenAndAScreenReadersUserHearsTheToast) {
  popup_->queue->pinned.store(true);
  press('C');
  stored(text_clip("beside the popup"));
  finished();
  EXPECT_TRUE(toasts().empty()) << "it opens beside the popup";

  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) {
    s.queue_placement = QueuePlacement::Own;
    s.queue_own_monitor = MonitorChoice::Primary;
  }));
  press('C');
  stored(text_clip("on its own monitor"));
  EXPECT_EQ(wait_for_toasts(1), (std::vector<std::string>{"toast.copiedToQueue"}));

  ASSERT_TRUE(state_->settings->update_settings([](AppSettings& s) { s.queue_own_monitor = MonitorChoice::ActiveWindow; }));
  desktop_.windows().set_system_parameter(os::kSpiGetScreenReader, 1);
  press('C');
  stored(text_clip("read aloud"));
  EXPECT_EQ(wait_for_toasts(2)[1], "toast.copiedToQueue");
  finished();
  settle();
  EXPECT_EQ(toasts().size(), 2u);
}

}  // namespace
}  // namespace qm::app
