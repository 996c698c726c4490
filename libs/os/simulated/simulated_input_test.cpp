#include "os/simulated/simulated_input.h"

#include <latch>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "base/utf16.h"
#include "os/simulated/desktop.h"
#include "os/simulated/keyboard_layouts.h"
#include "os/registry.h"
#include "os/simulated/simulated_explorer.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_registry.h"
#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"
#include "os/simulated/thread_ids.h"
#include "os/virtual_keys.h"
#include "os/window_constants.h"
#include "testing/temp_env.h"

namespace qm::os {
namespace {

constexpr std::uint32_t kInputNotepad = 4711;
constexpr std::uint32_t kInputVkX = 'X';
constexpr std::uint32_t kInputVkY = 'Y';

struct InputSeenKey {
  std::uint32_t thread = 0;
  std::uint64_t message = 0;
  KbdLlHookStruct event;
  bool down_during_hook = false;
};

// A thread of the program with a low-level keyboard hook, running its message loop.
class InputHookThread {
 public:
  InputHookThread(Desktop& desktop, std::int64_t answer) : windows_(desktop.windows()) {
    std::latch installed{1};
    thread_ = std::jthread([&, answer] {
      id_ = current_thread_id();
      Msg msg;
      (void)windows_.peek_message(msg, 0, 0, 0, 0);
      SimulatedInput& input = desktop.input();
      hook_ = *input.set_windows_hook_ex(kWhKeyboardLl, LowLevelKeyboardProc([&, answer](int, std::uint64_t m, const KbdLlHookStruct& e) {
        std::lock_guard lock(mutex_);
        seen_.push_back({current_thread_id(), m, e, (input.get_async_key_state(static_cast<int>(e.vk_code)) & 0x8000) != 0});
        return answer;
      }), 0, 0);
      installed.count_down();
      while (windows_.get_message(msg, 0, 0, 0) > 0) {
      }
    });
    installed.wait();
  }
  ~InputHookThread() {
    (void)windows_.post_thread_message(id_, kWmQuit, 0, 0);
  }
  std::vector<InputSeenKey> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::uint32_t id() const { return id_; }
  HookHandle hook() const { return hook_; }

 private:
  SimulatedWindows& windows_;
  std::uint32_t id_ = 0;
  HookHandle hook_ = 0;
  std::mutex mutex_;
  std::vector<InputSeenKey> seen_;
  std::jthread thread_;
};

class InputTest : public ::testing::Test {
 protected:
  InputTest() {
    notepad_ = windows().create_foreign_window({kInputNotepad, 0, "Notepad", "Untitled - Notepad"});
    edit_ = windows().create_foreign_window({kInputNotepad, windows().get_window_thread_process_id(notepad_).thread_id,
                                             "Edit", "", kWsVisible, 0, {108, 139, 892, 692}, notepad_});
    windows().user_activates(edit_);
  }
  SimulatedWindows& windows() { return desktop_.windows(); }
  SimulatedInput& input() { return desktop_.input(); }
  std::vector<std::uint64_t> keys_notepad_got() {
    std::vector<std::uint64_t> keys;
    for (const Msg& m : windows().messages_received(edit_))
      if (m.message == kWmKeyDown || m.message == kWmSysKeyDown) keys.push_back(m.wparam);
    return keys;
  }
  void write_disabled_hotkeys(std::string_view letters) {
    std::vector<std::uint8_t> data;
    for (char c : letters) data.insert(data.end(), {static_cast<std::uint8_t>(c), 0});
    data.insert(data.end(), {0, 0});
    desktop_.registry().set_value(kHkeyCurrentUser, kExplorerAdvancedKey, "DisabledHotkeys", kRegSz, data);
  }

  qm::testing::TempEnv env_;
  Desktop desktop_;
  Hwnd notepad_ = 0;
  Hwnd edit_ = 0;
};

TEST_F(InputTest, HooksRunNewestFirstEachOnItsInstallersThread) {
  InputHookThread older(desktop_, 0);
  InputHookThread newer(desktop_, 0);
  input().press(kInputVkX);
  ASSERT_EQ(newer.seen().size(), 2u);
  ASSERT_EQ(older.seen().size(), 2u);
  EXPECT_EQ(newer.seen()[0].thread, newer.id());
  EXPECT_EQ(older.seen()[0].thread, older.id());
  EXPECT_EQ(newer.seen()[0].message, kWmKeyDown);
  EXPECT_EQ(newer.seen()[1].event.flags & kLlkhfUp, kLlkhfUp);
  EXPECT_FALSE(newer.seen()[0].down_during_hook) << "the key state changes only after the chain";
  EXPECT_EQ(keys_notepad_got(), std::vector<std::uint64_t>{kInputVkX}) << "the focus window of the foreground thread";
}

TEST_F(InputTest, TheRecordsKeepOnlyTheNewestKeysOfALongRun) {
  const std::size_t presses = SimulatedInput::kObservationLimit;
  for (std::size_t i = 0; i < presses; ++i) input().press(i + 1 == presses ? kInputVkY : kInputVkX);
  const std::vector<DeliveredKey> delivered = input().delivered();
  EXPECT_LE(delivered.size(), SimulatedInput::kObservationLimit);
  EXPECT_GE(delivered.size(), SimulatedInput::kObservationLimit / 2);
  ASSERT_GE(delivered.size(), 2u);
  EXPECT_EQ(delivered[delivered.size() - 2].vk, kInputVkY) << "the newest stay";
}

TEST_F(InputTest, ASwallowedKeyReachesNeitherLaterHooksNorTheForegroundProgram) {
  InputHookThread older(desktop_, 0);
  InputHookThread swallowing(desktop_, 1);
  input().press(kInputVkX);
  EXPECT_EQ(swallowing.seen().size(), 2u);
  EXPECT_TRUE(older.seen().empty());
  EXPECT_TRUE(keys_notepad_got().empty());
  EXPECT_EQ(input().get_async_key_state(static_cast<int>(kInputVkX)), 0);
  ASSERT_TRUE(input().unhook_windows_hook_ex(swallowing.hook()));
  input().press(kInputVkX);
  EXPECT_EQ(keys_notepad_got(), std::vector<std::uint64_t>{kInputVkX});
  EXPECT_EQ(input().unhook_windows_hook_ex(swallowing.hook()).error(), 1404u);
}

TEST_F(InputTest, AHookThatDoesNotAnswerInTimeIsPassedBy) {
  std::latch release{1};
  std::uint32_t stuck_thread = 0;
  std::latch installed{1};
  std::jthread stuck([&] {
    stuck_thread = current_thread_id();
    Msg msg;
    (void)windows().peek_message(msg, 0, 0, 0, 0);
    (void)input().set_windows_hook_ex(kWhKeyboardLl, LowLevelKeyboardProc([](int, std::uint64_t, const KbdLlHookStruct&) {
      return std::int64_t{1};
    }), 0, 0);
    installed.count_down();
    release.wait();  // busy elsewhere, not looking at its queue
    while (windows().peek_message(msg, 0, 0, 0, 1)) {
    }
  });
  installed.wait();
  input().set_hook_timeout(std::chrono::milliseconds(20));
  input().press(kInputVkX);
  release.count_down();
  EXPECT_EQ(keys_notepad_got(), std::vector<std::uint64_t>{kInputVkX});
}

TEST_F(InputTest, InjectedInputIsMarkedAndABatchMayBeCutShort) {
  InputHookThread watcher(desktop_, 0);
  const std::vector<InputRecord> batch{KeyboardInput{.vk = static_cast<std::uint16_t>(kInputVkX), .extra_info = 0x514C4D31},
                                       KeyboardInput{.vk = static_cast<std::uint16_t>(kInputVkX), .flags = kKeyeventfKeyUp},
                                       KeyboardInput{.vk = static_cast<std::uint16_t>(kInputVkX)}};
  EXPECT_EQ(input().send_input(batch, 39), 0u) << "a record size other than the system's";
  input().set_injection_limit(2);
  EXPECT_EQ(input().send_input(batch, kInputRecordSize), 2u);
  ASSERT_EQ(watcher.seen().size(), 2u);
  EXPECT_EQ(watcher.seen()[0].event.flags & kLlkhfInjected, kLlkhfInjected);
  EXPECT_EQ(watcher.seen()[0].event.extra_info, 0x514C4D31u);
  input().press(kInputVkX);
  EXPECT_EQ(watcher.seen()[2].event.flags & kLlkhfInjected, 0u) << "the user's own keys";
  auto delivered = input().delivered();
  ASSERT_EQ(delivered.size(), 4u);
  EXPECT_TRUE(delivered[0].injected);
  EXPECT_FALSE(delivered[2].injected);
}

TEST_F(InputTest, AChordIsRegisteredOnceOnTheWholeDesktop) {
  std::uint32_t thread = current_thread_id();
  Msg msg;
  (void)windows().peek_message(msg, 0, 0, 0, 0);
  const std::uint32_t ctrl_shift = kModControlKey | kModShiftKey;
  ASSERT_TRUE(input().register_hot_key(0, 1, ctrl_shift | kModNoRepeat, kVkV));
  EXPECT_EQ(input().register_hot_key(0, 2, ctrl_shift, kVkV).error(), kErrorHotkeyAlreadyRegistered);
  EXPECT_EQ(input().register_hot_key(0, 1, kModAltKey, kInputVkX).error(), kErrorHotkeyAlreadyRegistered) << "same id";
  EXPECT_EQ(input().register_hot_key(notepad_, 3, kModAltKey, kInputVkX).error(), kErrorWindowOfOtherThread);

  input().press_chord({kVkLControl, kVkLShift}, kVkV);
  auto queued = windows().queued_messages(thread);
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].message, kWmHotkey);
  EXPECT_EQ(queued[0].wparam, 1u);
  EXPECT_EQ(queued[0].lparam, static_cast<std::int64_t>((kVkV << 16) | ctrl_shift));
  EXPECT_EQ(keys_notepad_got(), (std::vector<std::uint64_t>{kVkControl, kVkShift})) << "the chord's key is taken";

  input().press_chord({kVkLControl}, kVkV);
  EXPECT_EQ(keys_notepad_got().back(), kVkV) << "other modifiers are another chord";
  ASSERT_TRUE(input().unregister_hot_key(0, 1));
  EXPECT_EQ(input().unregister_hot_key(0, 1).error(), 1419u);
  while (windows().peek_message(msg, 0, 0, 0, 1)) {
  }
}

TEST_F(InputTest, TheSystemReactsToALoneWindowsKeyAndALoneAlt) {
  struct Row {
    const char* what;
    std::function<void(SimulatedInput&)> act;
    std::vector<SystemReaction> expected;
  };
  const std::vector<Row> rows{
      {"lone Win", [](SimulatedInput& in) { in.press(kVkLWin); }, {SystemReaction::kStartMenu}},
      {"lone Alt", [](SimulatedInput& in) { in.press(kVkLMenu); }, {SystemReaction::kMenuMode}},
      {"Win+X", [](SimulatedInput& in) { in.press_chord({kVkLWin}, kInputVkX); }, {}},
      {"Alt and a tap of an unassigned key",
       [](SimulatedInput& in) {
         const std::vector<InputRecord> tap{KeyboardInput{.vk = kVkMenu}, KeyboardInput{.vk = kVkUnassignedE8},
                                            KeyboardInput{.vk = kVkUnassignedE8, .flags = kKeyeventfKeyUp},
                                            KeyboardInput{.vk = kVkMenu, .flags = kKeyeventfKeyUp}};
         in.send_input(tap, kInputRecordSize);
       },
       {}},
  };
  for (const Row& row : rows) {
    input().clear_observations();
    row.act(input());
    EXPECT_EQ(input().reactions(), row.expected) << row.what;
  }
}

TEST_F(InputTest, TheUserTypesOnTheLayoutOfTheForegroundThread) {
  const std::uint32_t notepad_thread = windows().get_window_thread_process_id(edit_).thread_id;
  struct Row {
    std::uint64_t layout;
    const char* text;
    const char* received;
  };
  const std::vector<Row> rows{
      {kLayoutUsEnglish, "Hello, World! (1+1=2)\n", "Hello, World! (1+1=2)\r"},
      {kLayoutGerman, "Gr\u00FC\u00DFe aus K\u00F6ln: 5 \u20AC @ {7} z/y", "Gr\u00FC\u00DFe aus K\u00F6ln: 5 \u20AC @ {7} z/y"},
      {kLayoutGerman, "\u00E2 \u00E9 \u00C8 ^ \u00B4", "\u00E2 \u00E9 \u00C8 ^ \u00B4"},
  };
  for (const Row& row : rows) {
    input().set_thread_layout(notepad_thread, row.layout);
    const std::size_t before = input().text_received(edit_).size();
    input().type_text(row.text);
    EXPECT_EQ(input().text_received(edit_).substr(before), row.received) << row.text;
  }
  EXPECT_EQ(input().get_keyboard_layout(notepad_thread), kLayoutGerman);
  EXPECT_EQ(input().get_keyboard_layout(0), kLayoutUsEnglish) << "every other thread has the default";
}

TEST_F(InputTest, DeadKeysCapsLockAndAltGrAsTheLayoutsHaveThem) {
  const std::uint32_t notepad_thread = windows().get_window_thread_process_id(edit_).thread_id;
  input().set_thread_layout(notepad_thread, kLayoutGerman);
  input().press(0xDC);  // dead circumflex
  input().press('X');
  EXPECT_EQ(input().text_received(edit_), "^x") << "an accent that composes with nothing comes out before it";
  input().press(kVkCapital);
  input().press('A');
  input().press(0xDE);  // a-umlaut
  input().press_chord({kVkLShift}, 'B');
  input().press(kVkCapital);
  EXPECT_EQ(input().text_received(edit_), "^xA\u00C4b");

  std::array<std::uint8_t, 256> state{};
  auto text = [&](std::uint32_t vk, std::uint64_t layout) { return input().to_unicode_ex(vk, 0, state, 8, kToUnicodeKeepState, layout); };
  EXPECT_EQ(text(0xDC, kLayoutGerman).result, -1);
  EXPECT_EQ(text(0xDC, kLayoutGerman).text, u"^");
  EXPECT_EQ(text(0xDC, kLayoutUsEnglish).text, u"\\");
  EXPECT_EQ(text('Y', kLayoutGerman).text, u"y");
  state[kVkControl] = state[kVkMenu] = 0x80;
  EXPECT_EQ(text('Q', kLayoutGerman).text, u"@") << "Ctrl and Alt together are AltGr";
  EXPECT_EQ(text('Q', kLayoutUsEnglish).result, 0);
  EXPECT_EQ(text('A', 0x04110411).result, 0) << "a layout the stand-in does not know";

  EXPECT_EQ(input().map_virtual_key_ex('Z', kMapvkVkToVsc, kLayoutGerman), 0x15u);
  EXPECT_EQ(input().map_virtual_key_ex('Z', kMapvkVkToVsc, kLayoutUsEnglish), 0x2Cu);
  EXPECT_EQ(input().map_virtual_key_ex(0x15, kMapvkVscToVk, kLayoutGerman), static_cast<std::uint32_t>('Z'));
  EXPECT_EQ(input().map_virtual_key_ex(kVkLShift, kMapvkVkToVsc, kLayoutGerman), 0x2Au);
}

TEST_F(InputTest, TheProgramsOwnLoopTranslatesKeysIntoCharacters) {
  std::mutex mutex;
  std::u16string chars;
  ASSERT_TRUE(windows().register_class({"Input.Test", 0, [&](Hwnd h, std::uint32_t m, std::uint64_t w, std::int64_t l) {
    if (m == kWmChar) {
      std::lock_guard lock(mutex);
      chars.push_back(static_cast<char16_t>(w));
    }
    return windows().def_window_proc(h, m, w, l);
  }}));
  std::latch made{1};
  Hwnd window = 0;
  std::uint32_t thread = 0;
  std::jthread loop([&] {
    window = *windows().create_window({0, "Input.Test", "", kWsOverlappedWindow | kWsVisible, 0, 0, 300, 200, 0});
    thread = current_thread_id();
    made.count_down();
    Msg msg;
    while (windows().get_message(msg, 0, 0, 0) > 0) {
      windows().translate_message(msg);
      (void)windows().dispatch_message(msg);
    }
  });
  made.wait();
  windows().user_activates(window);
  input().set_thread_layout(thread, kLayoutGerman);
  input().type_text("\u00C9t\u00E9 @ 3\u00B3");
  ASSERT_TRUE(windows().wait_until_idle());
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(utf8_from_utf16(chars), "\u00C9t\u00E9 @ 3\u00B3") << "read with the modifiers held when each key went down";
  }
  (void)windows().post_thread_message(thread, kWmQuit, 0, 0);
}

TEST_F(InputTest, ExplorerHoldsWinVUnlessToldOtherwiseWhenItStarted) {
  desktop_.explorer().start();
  EXPECT_TRUE(desktop_.explorer().holds_win_v());
  input().press_chord({kVkLWin}, kVkV);
  EXPECT_EQ(input().reactions(), std::vector{SystemReaction::kClipboardHistory});
  EXPECT_TRUE(keys_notepad_got() == std::vector<std::uint64_t>{kVkLWin});
  Msg msg;
  (void)windows().peek_message(msg, 0, 0, 0, 0);
  EXPECT_EQ(input().register_hot_key(0, 4, kModWinKey, kVkV).error(), kErrorHotkeyAlreadyRegistered);

  write_disabled_hotkeys("XV");
  EXPECT_TRUE(desktop_.explorer().holds_win_v()) << "read only at start";
  desktop_.explorer().crash();
  EXPECT_TRUE(desktop_.explorer().running()) << "Windows brings its shell back";
  EXPECT_EQ(desktop_.explorer().starts(), 2);
  EXPECT_FALSE(desktop_.explorer().holds_win_v());
  EXPECT_NE(windows().get_shell_window(), 0u);
  EXPECT_NE(windows().find_window_ex(0, 0, kShellTrayClass, std::nullopt), 0u);
  EXPECT_TRUE(input().register_hot_key(0, 4, kModWinKey, kVkV));

  desktop_.explorer().set_restarts_by_itself(false);
  desktop_.explorer().crash();
  EXPECT_FALSE(desktop_.explorer().running());
  EXPECT_EQ(windows().get_shell_window(), 0u);
  EXPECT_EQ(desktop_.processes().create_process("C:\\Windows\\notepad.exe", "", 0).error(), kErrorFileNotFound);
  auto started = desktop_.processes().create_process("c:\\windows\\EXPLORER.EXE", "", 0);
  ASSERT_TRUE(started);
  EXPECT_EQ(started->process_id, desktop_.explorer().process_id());
  (void)desktop_.processes().close_handle(started->process);
  (void)desktop_.processes().close_handle(started->thread);
}

}  // namespace
}  // namespace qm::os
