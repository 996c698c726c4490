#include "platform/foreground_apps/window_app_facts.h"

#include <gtest/gtest.h>

#include "os/desktop.h"
#include "os/simulated_processes.h"
#include "os/simulated_windows.h"

namespace qm::platform {
namespace {

TEST(WindowAppFactsTest, NamesTheProgramBehindAWindowAndNothingForWhatIsNoProgram) {
  os::Desktop desktop;
  auto& windows = desktop.windows();
  os::ProgramStart notepad_program;
  notepad_program.image_path = "C:\\Windows\\System32\\notepad.exe";
  notepad_program.process_id = 4712;
  desktop.processes().start_program(notepad_program);
  os::Hwnd notepad = windows.create_foreign_window({.process_id = 4712, .class_name = "Notepad", .title = "todo.txt"});
  os::Hwnd gone = windows.create_foreign_window({.process_id = 4716, .class_name = "Gone", .title = ""});
  WindowAppFacts facts(windows, desktop.processes());

  auto app = facts.app_of_window(notepad);
  ASSERT_TRUE(app);
  EXPECT_EQ(app->process_name, "notepad");
  EXPECT_EQ(app->image_path, "C:\\Windows\\System32\\notepad.exe");
  EXPECT_EQ(app->window_title, "todo.txt");
  EXPECT_EQ(app->process_id, 4712u);
  EXPECT_FALSE(facts.app_of_window(0));
  EXPECT_FALSE(facts.app_of_window(gone));  // no image to read
  windows.destroy_foreign_window(notepad);
  EXPECT_FALSE(facts.app_of_window(notepad));
}

TEST(WindowAppFactsTest, ProcessNameIsTheFileNameWithoutItsExtension) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"C:\\Windows\\notepad.exe", "notepad"}, {"/usr/bin/gedit", "gedit"}, {"svchost.exe", "svchost"},
      {"C:\\a.b\\tool.v2.exe", "tool.v2"},     {"C:\\x\\.hidden", ".hidden"},
  };
  for (auto [path, name] : rows) EXPECT_EQ(process_name_of_image(path), name) << path;
}

}  // namespace
}  // namespace qm::platform
