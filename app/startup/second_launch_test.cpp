#include "app/startup/second_launch.h"

#include <gtest/gtest.h>

#include "app/shell/headless_shell.h"
#include "app/state/app_state.h"

namespace qm::app {
namespace {

class SecondLaunchTest : public ::testing::Test {
 protected:
  // Runs posted jobs at once, as the event loop would soon.
  PostToEventLoop post_ = [this](std::function<void()> job) -> std::expected<void, std::string> {
    if (loop_ended_) return std::unexpected("the event loop has ended");
    job();
    return {};
  };
  ShowMainWindow show_ = [this](bool settings) { shown_.push_back(settings); };

  HeadlessShell shell_;
  bool loop_ended_ = false;
  std::vector<bool> shown_;
};

TEST_F(SecondLaunchTest, ArrivingWhileTheFirstInstanceStillStartsHasNoEffect) {
  on_second_launch(shell_, {{"--settings"}, "/"}, post_, show_);
  EXPECT_TRUE(shown_.empty());
}

TEST_F(SecondLaunchTest, MainWindowComesForwardOnTheSettingsScreenOnlyWhenAsked) {
  shell_.state().manage(std::make_shared<AppState>());
  struct Row {
    std::vector<std::string> args;
    bool settings;
  };
  const Row rows[] = {
      {{}, false},
      {{"--SETTINGS"}, true},
      {{"  /settings  "}, true},
      {{"--minimized"}, false},
      {{"--demo", "--welcome"}, false},
  };
  for (const Row& row : rows) {
    shown_.clear();
    on_second_launch(shell_, {row.args, "/"}, post_, show_);
    EXPECT_EQ(shown_, std::vector<bool>{row.settings}) << (row.args.empty() ? "" : row.args[0]);
  }
}

TEST_F(SecondLaunchTest, AJobThatCannotBePostedIsDropped) {
  shell_.state().manage(std::make_shared<AppState>());
  loop_ended_ = true;
  on_second_launch(shell_, {{"--settings"}, "/"}, post_, show_);
  EXPECT_TRUE(shown_.empty());
}

}  // namespace
}  // namespace qm::app
