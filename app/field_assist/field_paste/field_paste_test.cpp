// The accept key sent on as the user pressed it, with the user's held keys put back, and only to
// the window it was meant for; the erase count of a trigger.
#include "app/field_assist/field_paste/field_paste.h"

#include <gtest/gtest.h>

#include "app/shell/headless_shell.h"
#include "app/startup/field_assist_wiring.h"
#include "app/state/app_state.h"
#include "core/settings/settings_store.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_windows.h"
#include "os/virtual_keys.h"
#include "runtime/runtime.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

struct Stroke {
  std::uint32_t vk;
  bool up;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};
void PrintTo(const Stroke& s, std::ostream* out) { *out << std::hex << s.vk << (s.up ? " up" : " down"); }

struct ChordRow {
  const char* what;
  std::string accept_key;
  std::vector<std::uint32_t> held;
  std::vector<Stroke> expected;
};
void PrintTo(const ChordRow& row, std::ostream* out) { *out << row.what; }

class AcceptKeyTest : public ::testing::Test {
 public:
  AcceptKeyTest() {
    std::filesystem::create_directories(env_.data_dir());
    state_.settings = std::make_shared<JsonSettingsStore>(env_.data_dir() / "settings.json", AppSettings{});
    paste_ = field_paste(shell_, desktop_, runtime_, nullptr);
    os::ProgramStart start;
    start.image_path = "C:\\Editor\\editor.exe";
    const std::uint32_t pid = desktop_.processes().start_program(start);
    editor_ = desktop_.windows().create_foreign_window({.process_id = pid, .class_name = "Editor", .title = "a"});
    other_ = desktop_.windows().create_foreign_window({.process_id = pid, .class_name = "Other", .title = "b"});
    desktop_.windows().user_activates(editor_);
  }
  std::vector<Stroke> sent() {
    std::vector<Stroke> out;
    for (const os::KeyboardInput& key : desktop_.input().injected_keys()) {
      EXPECT_EQ(key.extra_info, 0x514C4D31u) << "marked as the program's own input";
      out.push_back({key.vk, (key.flags & os::kKeyeventfKeyUp) != 0});
    }
    return out;
  }

  testing::TempEnv env_;
  testing::LogCapture log_;
  os::Desktop desktop_{env_.os_root()};
  HeadlessShell shell_;
  runtime::Runtime runtime_{{.worker_threads = 1}};
  AppState state_;
  std::shared_ptr<const FieldPaste> paste_;
  os::Hwnd editor_ = 0;
  os::Hwnd other_ = 0;
};

class ChordTest : public AcceptKeyTest, public ::testing::WithParamInterface<ChordRow> {};

TEST_P(ChordTest, TheChordGoesOnAroundTheHeldKeys) {
  const ChordRow& row = GetParam();
  ASSERT_TRUE(state_.settings->update_settings([&](AppSettings& s) { s.field_accept_key = row.accept_key; }));
  for (std::uint32_t vk : row.held) desktop_.input().key_down(vk);
  desktop_.input().clear_observations();
  send_accept_key_on(*paste_, state_, editor_);
  EXPECT_EQ(sent(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ChordTest,
    ::testing::Values(
        ChordRow{"Tab with Shift held", "Tab", {os::kVkLShift},
                 {{os::kVkLShift, true}, {os::kVkTab, false}, {os::kVkTab, true}, {os::kVkLShift, false}}},
        ChordRow{"Ctrl+Enter with nothing held", "Ctrl+Enter", {},
                 {{os::kVkControl, false}, {os::kVkReturn, false}, {os::kVkReturn, true}, {os::kVkControl, true}}},
        ChordRow{"Ctrl+Space with the right Alt held", "Ctrl+Space", {os::kVkRMenu},
                 {{os::kVkRMenu, true},
                  {os::kVkControl, false},
                  {os::kVkSpace, false},
                  {os::kVkSpace, true},
                  {os::kVkControl, true}}},
        ChordRow{"an accept key that does not parse is Tab", "Ctrl+", {},
                 {{os::kVkTab, false}, {os::kVkTab, true}}}));

TEST_F(AcceptKeyTest, AKeyMeantForAWindowNoLongerInFrontIsDropped) {
  desktop_.windows().user_activates(other_);
  desktop_.input().clear_observations();
  send_accept_key_on(*paste_, state_, editor_);
  EXPECT_TRUE(sent().empty()) << "it would land in another program";
  EXPECT_TRUE(log_.has(spdlog::level::info, "the accept key is not sent on: its window is no longer in front"));
}

TEST_F(AcceptKeyTest, AKeyTheSystemTookOnlyInPartIsTwoWarningsAndNoSecondTry) {
  desktop_.input().set_injection_limit(1);
  desktop_.input().clear_observations();
  send_accept_key_on(*paste_, state_, editor_);
  EXPECT_TRUE(log_.has(spdlog::level::warn, "SendInput injected 1 of 2 replayed key events"));
  EXPECT_TRUE(log_.has(spdlog::level::warn, "the accept key could not be sent on to the application"));
  EXPECT_EQ(sent(), (std::vector<Stroke>{{os::kVkTab, false}})) << "nothing is sent again";
}

TEST(EraseCountTest, ATriggerIsErasedOneCharacterAtATime) {
  EXPECT_EQ(erase_count_of("addr"), 4);
  EXPECT_EQ(erase_count_of("x\U0001F600"), 2) << "an emoji is one scalar";
  EXPECT_EQ(erase_count_of("caf\u00e9"), 4);
  EXPECT_EQ(erase_count_of(std::string(65535, 'w')), 65535);
  EXPECT_EQ(erase_count_of(std::string(65536, 'w')), 0) << "too long to erase: nothing is";
}

}  // namespace
}  // namespace qm::app
