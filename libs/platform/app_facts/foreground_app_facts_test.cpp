#include "platform/app_facts/foreground_app_facts.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_windows.h"
#include "platform/foreground/foreground_apps.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

class ForegroundAppFactsTest : public ::testing::Test {
 protected:
  std::uint32_t start(std::string image, std::optional<os::VersionResource> version = std::nullopt) {
    if (version) desktop_.processes().install_executable(image, *version);
    os::ProgramStart program;
    program.image_path = std::move(image);
    return desktop_.processes().start_program(program);
  }
  std::uint64_t window_of(std::uint32_t pid, std::string title) {
    return desktop_.windows().create_foreign_window({.process_id = pid, .class_name = "App", .title = std::move(title)});
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  ForegroundAppFacts facts_{std::make_shared<ForegroundApps>(desktop_.processes(), desktop_.windows()),
                            desktop_.windows()};
};

TEST_F(ForegroundAppFactsTest, TheDisplayNameIsTheDescriptionThenTheTitleThenTheProcessName) {
  const auto editor = window_of(start("C:\\Programs\\editor.exe", os::VersionResource::described("Text Editor")), "doc");
  const auto bare = window_of(start("C:\\Programs\\bare.exe"), "Untitled");
  const auto hosted = window_of(start("C:\\Windows\\System32\\ApplicationFrameHost.exe"), "Calculator");
  const auto blank = window_of(start("C:\\Windows\\System32\\ApplicationFrameHost.exe"), "   ");
  const struct {
    std::uint64_t window;
    std::string display, process;
    bool has_path;
  } rows[] = {
      {editor, "Text Editor", "editor", true},
      {bare, "bare", "bare", true},
      {hosted, "Calculator", "ApplicationFrameHost", false},
      {blank, "ApplicationFrameHost", "ApplicationFrameHost", false},
  };
  for (const auto& row : rows) {
    auto app = facts_.app_of_window(row.window);
    ASSERT_TRUE(app) << row.display;
    EXPECT_EQ(app->display_name, row.display);
    EXPECT_EQ(app->process_name, row.process);
    EXPECT_EQ(app->image_path.has_value(), row.has_path) << row.display;
    EXPECT_EQ(app->window, row.window);
  }
}

TEST_F(ForegroundAppFactsTest, NoFactsForNoWindowAClosedWindowOrProcessZero) {
  const auto gone = window_of(start("C:\\Programs\\gone.exe"), "gone");
  desktop_.windows().destroy_foreign_window(gone);
  EXPECT_EQ(facts_.app_of_window(0), std::nullopt);
  EXPECT_EQ(facts_.app_of_window(gone), std::nullopt);
  EXPECT_EQ(facts_.app_of_window(window_of(0, "system")), std::nullopt);
}

}  // namespace
}  // namespace qm::platform
