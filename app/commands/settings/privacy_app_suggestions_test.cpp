#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/settings/testing/started_program.h"
#include "os/simulated/simulated_windows.h"

namespace qm::app {
namespace {

class AppSuggestionsTest : public StartedProgramTest {
 protected:
  void source(const std::string& text, const std::string& app, std::optional<std::string> exe) {
    CapturedClip c;
    c.content = to_bytes(text);
    c.source_app = app;
    c.source_exe = std::move(exe);
    ASSERT_TRUE(insert_captured_clip(*state_->store, c, 1'714'514'400'000 + static_cast<TimeMs>(++at_)));
  }
  std::vector<std::string> icons_asked_;
  int at_ = 0;
};

TEST_F(AppSuggestionsTest, OpenProgramsOnceThenTheHistorysOthers) {
  start();
  state_->app_icon_for_process = [this](std::string_view name, const std::optional<std::string>&) {
    icons_asked_.emplace_back(name);
  };
  os::ProgramStart editor;
  editor.image_path = "C:\\Tools\\Editor.exe";
  const std::uint32_t pid = desktop_.processes().start_program(editor);
  for (int i = 0; i < 3; ++i) desktop_.windows().create_foreign_window({pid, 0, "Editor", "window"});
  // The oldest first: the newest source comes first in the history.
  source("a", "Calc", std::nullopt);
  source("b", "Paint", "C:\\Windows\\PAINT.EXE");
  source("c", "Unknown", "C:\\x\\unknown.exe");
  source("d", "EDITOR", "C:\\Tools\\Editor.exe");
  const ordered_json rows = ok("privacy_app_suggestions");
  EXPECT_EQ(rows, ordered_json::parse(R"([
    {"name": "Editor", "process": "Editor", "iconId": "editor", "open": true},
    {"name": "Paint", "process": "PAINT", "iconId": "paint", "open": false},
    {"name": "Calc", "process": null, "iconId": "calc", "open": false}])"));
  EXPECT_FALSE(icons_asked_.empty());
}

}  // namespace
}  // namespace qm::app
