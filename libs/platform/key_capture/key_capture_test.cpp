#include "platform/key_capture/key_capture.h"

#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/simulated/keyboard_layouts.h"
#include "os/simulated/simulated_threads.h"
#include "platform/key_capture/testing/capture_fixture.h"
#include "platform/keyboard_hook/own_input_marker.h"

namespace qm::platform {
namespace {

namespace msg = capture_message;
using testing::CapturedMessages;

constexpr std::uint32_t kVkA = 0x41;
constexpr std::uint32_t kVkH = 0x48;
constexpr std::uint32_t kVkI = 0x49;
constexpr std::uint32_t kVkQ = 0x51;
constexpr std::uint32_t kVkD = 0x44;
constexpr std::uint32_t kVkVolumeUp = 0xAF;
constexpr std::uint32_t kVkSnapshot = 0x2C;
constexpr std::uint32_t kErrorAccessDenied = 5;

// The desktop's threads, refusing the worker's.
class NoWorkerThreads final : public os::Threads {
 public:
  explicit NoWorkerThreads(os::Threads& inner) : inner_(inner) {}
  std::uint32_t current_process_id() const override { return inner_.current_process_id(); }
  std::uint32_t current_thread_id() const override { return inner_.current_thread_id(); }
  std::expected<std::thread, std::string> create_thread(std::string name,
                                                        std::move_only_function<void()> body) override {
    if (name == kKeyCaptureWorkerName) return std::unexpected("The system lacks resources.");
    return inner_.create_thread(std::move(name), std::move(body));
  }
  std::expected<void, std::uint32_t> set_current_thread_priority(int priority) override {
    return inner_.set_current_thread_priority(priority);
  }

 private:
  os::Threads& inner_;
};

class KeyCaptureTest : public testing::CaptureFixture {};

TEST_F(KeyCaptureTest, ThePopupCapturesAndTheEditorNeverReceivesTheTypedKeys) {
  open_popup();
  EXPECT_TRUE(capture_.key_capture_active());
  EXPECT_TRUE(log_.has(spdlog::level::info, "key capture hook installed on its own thread"));
  input().type_text("hi");
  auto keys = seen_.wait_for<msg::PopupKey>(2);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].vk, kVkH);
  EXPECT_EQ(keys[1].vk, kVkI);
  EXPECT_FALSE(keys[0].repeat);
  EXPECT_EQ(keys[0].layout, os::kLayoutUsEnglish);
  EXPECT_TRUE(keys_down_received(editor_).empty());
  EXPECT_TRUE(keys_up_received(editor_).empty()) << "the key-ups of taken keys are taken too";
  EXPECT_EQ(input().text_received(editor_), "");
}

// A desktop whose hooks only watch the keys holds the keyboard for the capture: from its start to
// whichever way it ends, and never longer.
TEST_F(KeyCaptureTest, TheKeyboardIsHeldExactlyWhileThePopupCaptures) {
  struct Row {
    const char* what;
    std::function<void()> end;
  };
  const Row rows[] = {
      {"the popup lets go", [&] { capture_.key_capture_release(); }},
      {"another program comes to the front",
       [&] { windows().user_activates(other_program_window(6200, {0, 0, 50, 50})); }},
      {"a key after the popup was hidden",
       [&] {
         (void)windows().show_window(popup_, os::kSwHide);
         input().press(kVkA);
       }},
      {"a click outside the popup", [&] { input().click({1500, 800}); }},
  };
  for (const Row& row : rows) {
    std::vector<bool> told;
    std::mutex told_mutex;
    input().set_keyboard_hold_observer([&](bool held) {
      std::lock_guard lock(told_mutex);
      told.push_back(held);
    });
    windows().user_activates(editor_);
    (void)windows().show_window(popup_, os::kSwShowNoActivate);
    open_popup();
    EXPECT_TRUE(input().keyboard_held()) << row.what;
    row.end();
    ASSERT_TRUE(windows().wait_until_idle());
    EXPECT_FALSE(capture_.key_capture_active()) << row.what;
    EXPECT_FALSE(input().keyboard_held()) << row.what;
    input().set_keyboard_hold_observer(nullptr);
    EXPECT_EQ(told, (std::vector<bool>{true, false})) << row.what;
  }
  {
    KeyCapture other(KeyCaptureSystem{desktop_.threads(), desktop_.windows(), desktop_.input(),
                                      desktop_.win_events(), desktop_.processes()},
                     nullptr, seen_.worker());
    windows().user_activates(editor_);
    ASSERT_TRUE(other.capture_keys_for_popup(editor_, popup_));
    EXPECT_TRUE(input().keyboard_held());
  }
  EXPECT_FALSE(input().keyboard_held()) << "key capture went";
}

TEST_F(KeyCaptureTest, ChordsTheSystemOwnsAndRegisteredChordsReachTheProgramInFront) {
  const std::vector<Hotkey> registered{{"Q", kModCtrl | kModShift}};
  capture_.set_passing_chords(registered);
  open_popup();
  struct Row {
    std::vector<std::uint32_t> held;
    std::uint32_t vk;
    const char* what;
  } rows[] = {
      {{os::kVkControl, os::kVkShift}, kVkQ, "a registered hotkey"},
      {{os::kVkLWin}, kVkD, "Win+D"},
      {{os::kVkControl}, os::kVkEscape, "Ctrl+Esc"},
      {{}, kVkSnapshot, "Print Screen"},
      {{}, kVkVolumeUp, "a volume key"},
      {{os::kVkMenu}, os::kVkTab, "Alt+Tab"},
  };
  for (const Row& row : rows) {
    for (std::uint32_t held : row.held) input().key_down(held);
    input().press(row.vk);
    for (auto it = row.held.rbegin(); it != row.held.rend(); ++it) input().key_up(*it);
    const auto got = keys_down_received(windows().get_foreground_window());
    EXPECT_NE(std::find(got.begin(), got.end(), row.vk), got.end()) << row.what;
    windows().user_activates(editor_);  // Alt+Tab and Win+D may have moved on
    ASSERT_TRUE(capture_.capture_keys_for_popup(editor_, popup_));
  }
  EXPECT_TRUE(CapturedMessages::of<msg::PopupKey>(seen_.settled()).empty());
}

TEST_F(KeyCaptureTest, ASwallowedKeysRepeatsAndKeyUpAreSwallowedEvenAfterTheCaptureEnded) {
  open_popup();
  input().key_down(kVkA);
  input().key_repeat(kVkA, 3);
  capture_.key_capture_release();
  input().key_repeat(kVkA, 2);
  input().key_up(kVkA);
  auto keys = seen_.wait_for<msg::PopupKey>(4);
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_FALSE(keys[0].repeat);
  EXPECT_TRUE(keys[3].repeat);
  EXPECT_TRUE(keys_down_received(editor_).empty());
  EXPECT_TRUE(keys_up_received(editor_).empty());
  input().press(kVkA);
  EXPECT_EQ(keys_down_received(editor_), std::vector<std::uint32_t>{kVkA}) << "after its key-up the key is free";
}

TEST_F(KeyCaptureTest, AKeyHeldBeforeThePopupOpenedKeepsRepeatingIntoTheEditor) {
  input().key_down(kVkA);
  open_popup();
  input().key_repeat(kVkA, 2);
  input().key_up(kVkA);
  EXPECT_EQ(keys_down_received(editor_).size(), 3u);
  EXPECT_EQ(keys_up_received(editor_), std::vector<std::uint32_t>{kVkA});
}

TEST_F(KeyCaptureTest, ATakenKeyPressedAgainAfterTheRepeatWaitIsANewPress) {
  input().set_keyboard_delay(0);  // 550 ms
  open_popup();
  input().key_down(kVkA);
  desktop_.clock().advance(std::chrono::milliseconds(600));
  input().key_down(kVkA);  // the key-up went missing
  auto keys = seen_.wait_for<msg::PopupKey>(2);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_FALSE(keys[1].repeat);
}

TEST_F(KeyCaptureTest, TheProgramsOwnInputIsNeverTaken) {
  open_popup();
  const std::array<os::InputRecord, 2> own{
      os::KeyboardInput{.vk = static_cast<std::uint16_t>(kVkA), .extra_info = kOwnInputMarker},
      os::KeyboardInput{.vk = static_cast<std::uint16_t>(kVkA), .flags = os::kKeyeventfKeyUp,
                        .extra_info = kOwnInputMarker}};
  ASSERT_EQ(input().send_input(own, os::kInputRecordSize), 2u);
  EXPECT_EQ(keys_down_received(editor_), std::vector<std::uint32_t>{kVkA});
  EXPECT_TRUE(seen_.settled().size() <= 1u) << "only the capture's own ResetTyping";
}

TEST_F(KeyCaptureTest, ALetterTypedWithAltHeldIsTakenAndMasked) {
  open_popup();
  input().key_down(os::kVkMenu);
  input().press(kVkA);
  input().key_up(os::kVkMenu);
  // The letter's key is sent after its mask tap: wait for both.
  auto seen = seen_.wait_until([](const auto& m) {
    return CapturedMessages::of<msg::MaskTap>(m).size() >= 2 && !CapturedMessages::of<msg::PopupKey>(m).empty();
  });
  EXPECT_EQ(CapturedMessages::of<msg::MaskTap>(seen).size(), 2u) << "one for Alt going down, one for the letter";
  ASSERT_EQ(CapturedMessages::of<msg::PopupKey>(seen).size(), 1u);
  EXPECT_EQ(CapturedMessages::of<msg::PopupKey>(seen)[0].modifiers, msg::kModifierAlt);
  EXPECT_FALSE(CapturedMessages::of<msg::ModifiersChanged>(seen).empty());
  const auto got = keys_down_received(editor_);
  EXPECT_EQ(std::find(got.begin(), got.end(), kVkA), got.end());
}

TEST_F(KeyCaptureTest, TheHookAnswersWithinTheTimeOutWhileTheWorkerIsBusy) {
  open_popup();
  seen_.block();
  input().type_text("hello world, the worker is stuck");
  EXPECT_TRUE(keys_down_received(editor_).empty()) << "a hook that missed its time-out lets keys through";
  seen_.release();
  EXPECT_EQ(seen_.wait_for<msg::PopupKey>(32).size(), 32u);
}

TEST_F(KeyCaptureTest, TwoThreadsStartingCaptureAtOnceGetOneHookThreadAndOneWorker) {
  std::promise<void> go;
  std::shared_future<void> start = go.get_future().share();
  auto first = std::async(std::launch::async, [&] { return start.wait(), capture_.start_key_capture(); });
  auto second = std::async(std::launch::async, [&] { return start.wait(), capture_.start_key_capture(); });
  go.set_value();
  auto a = first.get();
  auto b = second.get();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->thread_id(), b->thread_id());
  EXPECT_EQ(input().installed_hooks(), 1u);
  capture_.key_capture_release();
  seen_.settled();
  EXPECT_EQ(seen_.workers_started.load(), 1);
}

TEST_F(KeyCaptureTest, TheHookThreadIsPerMonitorAwareAndRunsAtTimeCriticalPriority) {
  auto thread = capture_.start_key_capture();
  ASSERT_TRUE(thread);
  EXPECT_EQ(windows().thread_dpi_awareness_context(thread->thread_id()), os::kDpiAwarenessContextPerMonitorAwareV2);
  EXPECT_EQ(desktop_.threads().thread_priority(thread->thread_id()), 15);
}

TEST_F(KeyCaptureTest, WithoutAKeyboardHookCaptureDoesNotStartAndTheKeysStayWithTheEditor) {
  input().set_hook_failure(kErrorAccessDenied);
  EXPECT_FALSE(capture_.start_key_capture());
  EXPECT_FALSE(capture_.capture_keys_for_popup(editor_, popup_));
  EXPECT_FALSE(capture_.key_capture_active()) << "the popup takes the foreground itself";
  EXPECT_TRUE(log_.has(spdlog::level::warn, "SetWindowsHookExW failed: Access is denied. (os error 5)"));
  input().press(kVkA);
  EXPECT_EQ(keys_down_received(editor_), std::vector<std::uint32_t>{kVkA});
  input().set_hook_failure(std::nullopt);
  EXPECT_TRUE(capture_.capture_keys_for_popup(editor_, popup_)) << "a later start may succeed";
}

TEST_F(KeyCaptureTest, RepeatedFailedStartsLeaveNoThreadBehind) {
  input().set_hook_failure(kErrorAccessDenied);
  ASSERT_FALSE(capture_.start_key_capture());  // the first start may make threads that stay (logging)
  // The threads key capture starts go through the desktop's facility: counted there, the count is
  // not moved by a thread of an earlier test of this process ending meanwhile.
  const std::vector<std::string> before = desktop_.threads().running_threads();
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(capture_.start_key_capture());
  desktop_.threads().set_creation_failure("The system lacks resources.");
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(capture_.start_key_capture());
  desktop_.threads().set_creation_failure(std::nullopt);
  NoWorkerThreads no_worker(desktop_.threads());
  KeyCapture without_worker(
      KeyCaptureSystem{no_worker, desktop_.windows(), desktop_.input(), desktop_.win_events(), desktop_.processes()},
      nullptr, seen_.worker());
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(without_worker.capture_keys_for_popup(editor_, popup_));
  EXPECT_TRUE(log_.has(spdlog::level::warn,
                       "key capture has no thread to live on: message thread could not be spawned: The system lacks "
                       "resources."));
  EXPECT_TRUE(log_.has(spdlog::level::warn, "key capture worker not started: The system lacks resources."));
  EXPECT_EQ(desktop_.threads().running_threads(), before);
  EXPECT_EQ(seen_.workers_started.load(), seen_.workers_ended.load());
  EXPECT_EQ(input().installed_hooks(), 0u);
}

TEST_F(KeyCaptureTest, CapturingForThePopupDoesNotDeadlockOnItsStateLockWhileItInstallsTheMouseHook) {
  auto call = std::async(std::launch::async, [&] { return capture_.capture_keys_for_popup(editor_, popup_); });
  ASSERT_EQ(call.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "deadlocked on the state lock";
  EXPECT_TRUE(call.get());
  EXPECT_EQ(input().installed_hooks(), 2u) << "keyboard and mouse";
}

TEST_F(KeyCaptureTest, DroppingKeyCaptureRemovesItsHooksAndEndsItsThreads) {
  {
    KeyCapture other(KeyCaptureSystem{desktop_.threads(), desktop_.windows(), desktop_.input(),
                                      desktop_.win_events(), desktop_.processes()},
                     nullptr, seen_.worker());
    ASSERT_TRUE(other.capture_keys_for_popup(editor_, popup_));
    EXPECT_EQ(input().installed_hooks(), 2u);
  }
  EXPECT_EQ(input().installed_hooks(), 0u);
  EXPECT_EQ(seen_.workers_ended.load(), 1);
  input().press(kVkA);
  EXPECT_EQ(keys_down_received(editor_), std::vector<std::uint32_t>{kVkA});
}

TEST_F(KeyCaptureTest, InTheEmptyStateEveryKeyPassesAndNothingIsSent) {
  ASSERT_TRUE(capture_.start_key_capture());
  input().type_text("abc");
  EXPECT_EQ(input().text_received(editor_), "abc");
  EXPECT_TRUE(seen_.settled().empty());
}

// Key capture over its own worker: what the handler hears as the user types.
class KeyCaptureWithWorkerTest : public testing::CaptureFixture {
 protected:
  KeyCaptureHandler handler() {
    return std::make_shared<const std::function<void(const KeyCaptureEvent&)>>([this](const KeyCaptureEvent& e) {
      std::lock_guard lock(mutex_);
      events_.push_back(e);
      changed_.notify_all();
    });
  }
  template <typename T>
  std::vector<T> events_of(std::size_t count) {
    std::unique_lock lock(mutex_);
    std::vector<T> out;
    changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      out.clear();
      for (const auto& e : events_)
        if (const T* t = std::get_if<T>(&e)) out.push_back(*t);
      return out.size() >= count;
    });
    return out;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<KeyCaptureEvent> events_;
  KeyCapture real_{KeyCaptureSystem{desktop_.threads(), desktop_.windows(), desktop_.input(), desktop_.win_events(),
                                    desktop_.processes()},
                   handler()};
};

TEST_F(KeyCaptureWithWorkerTest, ThePopupHearsTheKeysTypedOnTheEditorsGermanLayout) {
  input().set_thread_layout(windows().get_window_thread_process_id(editor_).thread_id, os::kLayoutGerman);
  ASSERT_TRUE(real_.capture_keys_for_popup(editor_, popup_));
  input().press_chord({os::kVkLControl, os::kVkRMenu}, 0x45);  // AltGr+E
  input().press(0x5A);                                          // Z on the QWERTZ key of Y
  const auto keys = events_of<capture_event::Key>(2);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].key, "\xE2\x82\xAC");
  EXPECT_EQ(keys[0].code, "KeyE");
  EXPECT_FALSE(keys[0].ctrl || keys[0].alt);
  EXPECT_EQ(keys[1].key, "z");
  EXPECT_EQ(keys[1].code, "KeyY");
  EXPECT_EQ(input().text_received(editor_), "");
}

TEST_F(KeyCaptureWithWorkerTest, ATypedTriggerIsHeldAndItsAcceptKeyNeverReachesTheEditor) {
  ASSERT_TRUE(real_.start_key_capture());
  real_.set_typing_watch(true, true, {TriggerText{"sig"}}, std::nullopt);
  input().type_text("my sig");
  const auto triggers = events_of<capture_event::Trigger>(1);
  ASSERT_FALSE(triggers.empty());
  const auto* typed = std::get_if<capture_event::TriggerTyped>(&triggers.back().kind);
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->text, "sig");
  EXPECT_EQ(typed->window, editor_);
  EXPECT_EQ(real_.confirm_trigger_offer(typed->id, 5), 1);
  input().press(os::kVkTab);
  const auto after = events_of<capture_event::Trigger>(triggers.size() + 1);
  EXPECT_EQ(std::get<capture_event::TriggerOfferEnded>(after.back().kind),
            (capture_event::TriggerOfferEnded{0, 0, 5}));
  EXPECT_EQ(input().text_received(editor_), "my sig") << "Tab was taken";
}

}  // namespace
}  // namespace qm::platform
