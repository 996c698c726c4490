#include "platform/clipboard_history/clipboard_history_switch.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_registry.h"
#include "os/registry.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

using Switch = ClipboardHistorySwitch;

class ClipboardHistorySwitchTest : public ::testing::Test {
 public:
  os::SimulatedRegistry& registry() { return desktop_.registry(); }
  void user_dword(const char* key, const char* name, std::uint32_t value) {
    registry().set_dword(os::kHkeyCurrentUser, key, name, value);
  }
  void policy_dword(const char* name, std::uint32_t value) {
    registry().set_dword(os::kHkeyLocalMachine, Switch::kPolicyKey, name, value);
  }
  std::optional<std::uint32_t> user_value(const char* key, const char* name) {
    auto value = registry().value(os::kHkeyCurrentUser, key, name);
    if (!value || value->data.size() < 4) return std::nullopt;
    return value->data[0] | value->data[1] << 8 | value->data[2] << 16 | static_cast<std::uint32_t>(value->data[3]) << 24;
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  Switch switch_{desktop_.registry()};
};

TEST_F(ClipboardHistorySwitchTest, TheStateFollowsTheUserAndThePolicies) {
  const struct {
    const char* what;
    std::function<void(ClipboardHistorySwitchTest&)> set;
    ClipboardHistoryState want;
  } rows[] = {
      {"nothing set", [](auto&) {}, {false, false, false}},
      {"history on", [](auto& t) { t.user_dword(Switch::kSystemKey, "EnableClipboardHistory", 1); }, {true, false, false}},
      {"policy forbids it",
       [](auto& t) {
         t.user_dword(Switch::kSystemKey, "EnableClipboardHistory", 1);
         t.policy_dword("AllowClipboardHistory", 0);
       },
       {false, true, false}},
      {"policy allows it",
       [](auto& t) {
         t.user_dword(Switch::kSystemKey, "EnableClipboardHistory", 0);
         t.policy_dword("AllowClipboardHistory", 1);
       },
       {true, true, false}},
      {"cloud on", [](auto& t) { t.user_dword(Switch::kSystemKey, "EnableCloudClipboard", 1); }, {false, false, true}},
      {"cloud on, cross-device forbidden",
       [](auto& t) {
         t.user_dword(Switch::kSystemKey, "EnableCloudClipboard", 1);
         t.policy_dword("AllowCrossDeviceClipboard", 0);
       },
       {false, false, false}},
      {"history as a string",
       [](auto& t) {
         t.registry().set_string(os::kHkeyCurrentUser, Switch::kSystemKey, "EnableClipboardHistory", "1");
       },
       {false, false, false}},
  };
  for (const auto& row : rows) {
    registry().delete_tree(os::kHkeyCurrentUser, Switch::kSystemKey);
    registry().delete_tree(os::kHkeyLocalMachine, Switch::kPolicyKey);
    row.set(*this);
    EXPECT_EQ(switch_.clipboard_history_state(), row.want) << row.what;
  }
}

TEST_F(ClipboardHistorySwitchTest, SwitchOffRemembersTheValueAndRestoreWritesItBack) {
  for (std::uint32_t value : {1u, 5u}) {
    user_dword(Switch::kSystemKey, "EnableClipboardHistory", value);
    EXPECT_EQ(switch_.switch_off_clipboard_history(), true) << value;
    EXPECT_EQ(user_value(Switch::kOwnKey, "SwitchedOffClipboardHistory"), value);
    EXPECT_EQ(user_value(Switch::kSystemKey, "EnableClipboardHistory"), 0u);
    EXPECT_EQ(switch_.restore_clipboard_history(), true) << value;
    EXPECT_EQ(user_value(Switch::kSystemKey, "EnableClipboardHistory"), value);
    EXPECT_FALSE(user_value(Switch::kOwnKey, "SwitchedOffClipboardHistory"));
  }
}

TEST_F(ClipboardHistorySwitchTest, NothingIsSwitchedOffWhenItWasOffOrAPolicyDecides) {
  EXPECT_EQ(switch_.switch_off_clipboard_history(), false) << "never set";
  EXPECT_FALSE(user_value(Switch::kOwnKey, "SwitchedOffClipboardHistory"));
  user_dword(Switch::kSystemKey, "EnableClipboardHistory", 1);
  policy_dword("AllowClipboardHistory", 0);
  EXPECT_EQ(switch_.switch_off_clipboard_history(), false) << "managed";
  EXPECT_EQ(user_value(Switch::kSystemKey, "EnableClipboardHistory"), 1u);
  EXPECT_EQ(switch_.restore_clipboard_history(), false) << "nothing remembered";
}

TEST_F(ClipboardHistorySwitchTest, AHistoryTheUserSwitchedOnAgainStaysAsTheUserSetIt) {
  user_dword(Switch::kSystemKey, "EnableClipboardHistory", 1);
  ASSERT_EQ(switch_.switch_off_clipboard_history(), true);
  ASSERT_TRUE(switch_.set_clipboard_history_enabled(true));
  EXPECT_EQ(switch_.restore_clipboard_history(), false);
  EXPECT_FALSE(user_value(Switch::kOwnKey, "SwitchedOffClipboardHistory"));
  EXPECT_EQ(user_value(Switch::kSystemKey, "EnableClipboardHistory"), 1u);
  ASSERT_EQ(switch_.switch_off_clipboard_history(), true);
  EXPECT_TRUE(switch_.forget_clipboard_history_switch());
  EXPECT_FALSE(user_value(Switch::kOwnKey, "SwitchedOffClipboardHistory"));
  EXPECT_TRUE(switch_.forget_clipboard_history_switch()) << "nothing to forget";
}

TEST_F(ClipboardHistorySwitchTest, AFailedWriteOfTheRememberedValueChangesNothing) {
  user_dword(Switch::kSystemKey, "EnableClipboardHistory", 1);
  registry().deny_access(os::kHkeyCurrentUser, Switch::kOwnKey);
  auto off = switch_.switch_off_clipboard_history();
  ASSERT_FALSE(off);
  EXPECT_EQ(user_value(Switch::kSystemKey, "EnableClipboardHistory"), 1u);
}

}  // namespace
}  // namespace qm::platform
