#include "platform/hotkey/hotkey_slot.h"

#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/thread_name.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_explorer.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/virtual_keys.h"
#include "platform/hotkey/hotkey_key.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

class HotkeySlotTest : public ::testing::Test {
 protected:
  HotkeySlotTest() {
    auto thread = spawn_message_thread(desktop_.threads(), desktop_.windows(), "quillmere-message-thread", false);
    EXPECT_TRUE(thread);
    thread_.emplace(std::move(*thread));
  }
  ~HotkeySlotTest() override { stop_message_thread(*thread_); }

  std::shared_ptr<HotkeySlot> slot(int id) {
    auto made = new_hotkey_slot(*thread_, desktop_.input(), desktop_.windows(), id);
    made->hotkey_set_callback(make_hotkey_callback([this, id](const HotkeyPress& press) {
      std::lock_guard lock(mutex_);
      presses_.push_back({id, press, current_thread_name()});
    }));
    return made;
  }
  struct Seen {
    int id;
    HotkeyPress press;
    std::string thread;
  };
  std::vector<Seen> presses() {
    EXPECT_TRUE(desktop_.windows().wait_until_idle());
    std::lock_guard lock(mutex_);
    return std::exchange(presses_, {});
  }
  bool held(std::uint32_t modifiers, std::uint32_t vk) { return desktop_.input().chord_registered(modifiers, vk); }

  testing::TempEnv env_;
  testing::LogCapture log_;
  os::Desktop desktop_;
  std::optional<MessageThread> thread_;
  std::mutex mutex_;
  std::vector<Seen> presses_;
};

TEST(HotkeyKeyTest, KeyNamesMapToTheirVirtualKeys) {
  const std::vector<std::pair<std::string_view, std::optional<std::uint32_t>>> rows{
      {"a", 0x41},      {"Z", 0x5A},       {"7", 0x37},       {"+", std::nullopt}, {"é", std::nullopt},
      {"F", 0x46},      {"f12", 0x7B},     {"F1", 0x70},      {"F24", 0x87},       {"F+5", 0x74},
      {"F25", std::nullopt}, {"F0", std::nullopt}, {"space", 0x20}, {"PAGEDOWN", 0x22}, {"PrintScreen", 0x2C},
      {"Decimal", 0x6E}, {"Spacebar", std::nullopt}, {"ScrollLockXXXXXX", std::nullopt}, {"", std::nullopt}};
  for (const auto& [name, vk] : rows) EXPECT_EQ(parse_hotkey_key(name), vk) << name;
}

TEST_F(HotkeySlotTest, TheUsersPressReachesTheCallbackOnTheMessageThread) {
  auto popup = slot(1);
  ASSERT_EQ(popup->hotkey_set_binding({"Space", kModCtrl}), HotkeyOutcome::Registered);
  EXPECT_TRUE(log_.has(spdlog::level::info, "hotkey Ctrl+Space registered"));
  desktop_.input().press_chord({os::kVkLControl}, os::kVkSpace);
  auto seen = presses();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].id, 1);
  EXPECT_FALSE(seen[0].press.via_hook);
  EXPECT_EQ(seen[0].thread, "quillmere-message-thread");
}

TEST_F(HotkeySlotTest, APressIsDatedByItsMessageTimeUnlessThatLiesTooFarBack) {
  auto popup = slot(1);
  ASSERT_EQ(popup->hotkey_set_binding({"Q", kModCtrl | kModAlt}), HotkeyOutcome::Registered);
  for (auto [waited, dated_back] : {std::pair{2000, true}, std::pair{10001, false}}) {
    std::latch release{1};
    ASSERT_TRUE(post_to_message_thread(*thread_, [&] { release.wait(); }));
    desktop_.input().press_chord({os::kVkLControl, os::kVkLMenu}, 'Q');
    desktop_.clock().advance(std::chrono::milliseconds(waited));
    release.count_down();
    auto seen = presses();
    ASSERT_EQ(seen.size(), 1u);
    const auto back = std::chrono::steady_clock::now() - seen[0].press.pressed_at;
    if (dated_back)
      EXPECT_GE(back, std::chrono::milliseconds(waited)) << waited;
    else
      EXPECT_LT(back, std::chrono::milliseconds(1000)) << waited;
  }
}

TEST_F(HotkeySlotTest, AChordTakenElsewhereIsAConflictNamedInTheLogAndTheOldChordStays) {
  auto first = slot(1);
  auto second = slot(2);
  ASSERT_EQ(first->hotkey_set_binding({"V", kModCtrl | kModShift}), HotkeyOutcome::Registered);
  ASSERT_EQ(second->hotkey_set_binding({"X", kModCtrl | kModShift}), HotkeyOutcome::Registered);
  EXPECT_EQ(second->hotkey_set_binding({"V", kModCtrl | kModShift}), HotkeyOutcome::Conflict);
  EXPECT_TRUE(log_.has(spdlog::level::warn, "RegisterHotKey for Ctrl+Shift+V failed with Win32 error 1409: Conflict"));
  EXPECT_EQ(second->hotkey_binding(), (Hotkey{"X", kModCtrl | kModShift}));
  EXPECT_TRUE(held(kModCtrl | kModShift, 'X')) << "the old chord is registered again";
  desktop_.input().press_chord({os::kVkLControl, os::kVkLShift}, 'X');
  auto seen = presses();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].id, 2);
}

TEST_F(HotkeySlotTest, WinVIsAConflictWhileExplorerHoldsIt) {
  desktop_.explorer().start();
  auto takeover = slot(4);
  EXPECT_EQ(takeover->hotkey_set_binding({"V", kModWin}), HotkeyOutcome::Conflict);
  EXPECT_TRUE(log_.has(spdlog::level::warn, "RegisterHotKey for Win+V failed with Win32 error 1409: Conflict"));
  EXPECT_FALSE(takeover->hotkey_binding());
}

TEST_F(HotkeySlotTest, ChordsWindowsKeepsAndKeysWithoutMappingChangeNothing) {
  auto popup = slot(1);
  ASSERT_EQ(popup->hotkey_set_binding({"Space", kModCtrl}), HotkeyOutcome::Registered);
  struct Row {
    Hotkey hotkey;
    HotkeyOutcome outcome;
    const char* line;
  };
  const std::vector<Row> rows{
      {{"L", kModWin}, HotkeyOutcome::Conflict, "hotkey Win+L is kept by Windows"},
      {{"Delete", kModCtrl | kModAlt}, HotkeyOutcome::Conflict, "hotkey Ctrl+Alt+Delete is kept by Windows"},
      {{"F25", kModCtrl}, HotkeyOutcome::Invalid, "hotkey Ctrl+F25 has no Win32 mapping"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(popup->hotkey_set_binding(row.hotkey), row.outcome) << row.line;
    EXPECT_TRUE(log_.contains(row.line)) << row.line;
    EXPECT_EQ(popup->hotkey_binding(), (Hotkey{"Space", kModCtrl}));
  }
  EXPECT_TRUE(held(kModCtrl, 0x20));
  EXPECT_EQ(popup->hotkey_set_binding({"L", kModWin | kModShift}), HotkeyOutcome::Registered)
      << "only the exact reserved chords are refused";
}

TEST_F(HotkeySlotTest, SuspendingKeepsTheBindingAndClearingEndsASuspension) {
  auto popup = slot(1);
  ASSERT_EQ(popup->hotkey_set_binding({"P", kModCtrl | kModAlt}), HotkeyOutcome::Registered);
  popup->hotkey_suspend();
  popup->hotkey_suspend();
  EXPECT_TRUE(popup->hotkey_is_suspended());
  EXPECT_FALSE(held(kModCtrl | kModAlt, 'P'));
  popup->hotkey_resume();
  EXPECT_FALSE(popup->hotkey_is_suspended());
  EXPECT_TRUE(held(kModCtrl | kModAlt, 'P'));

  popup->hotkey_suspend();
  popup->hotkey_clear();
  EXPECT_FALSE(popup->hotkey_is_suspended());
  EXPECT_FALSE(popup->hotkey_binding());
  popup->hotkey_resume();
  EXPECT_FALSE(held(kModCtrl | kModAlt, 'P'));

  ASSERT_EQ(popup->hotkey_set_binding({"P", kModCtrl | kModAlt}), HotkeyOutcome::Registered);
  popup.reset();
  EXPECT_FALSE(held(kModCtrl | kModAlt, 'P')) << "dropping the slot unregisters";
}

}  // namespace
}  // namespace qm::platform
