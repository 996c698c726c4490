#include "platform/shell_apps/start_menu_programs.h"

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_system_shell.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

class StartMenuProgramsTest : public ::testing::Test {
 protected:
  fs::path folder(os::KnownFolder which) { return fs::path(*shell().sh_get_known_folder_path(which, 0)); }
  os::SimulatedSystemShell& shell() { return desktop_.shell(); }
  void link(const fs::path& file, std::string target) {
    os::ShellLinkFile shortcut;
    shortcut.target = std::move(target);
    shell().write_link(file, shortcut);
  }
  std::vector<StartMenuProgram> list() { return list_start_menu_programs(desktop_.com(), shell()); }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
};

TEST_F(StartMenuProgramsTest, ShortcutsAreFoundDownToFourLevelsBelowPrograms) {
  const fs::path programs = folder(os::KnownFolder::kPrograms);
  link(programs / "a/b/c/d/App.LNK", "C:\\Deep\\app.exe");
  link(programs / "a/b/c/d/e/Deeper.lnk", "C:\\Deeper\\deeper.exe");
  EXPECT_EQ(list(), (std::vector<StartMenuProgram>{{"App", "C:\\Deep\\app.exe"}}));
}

TEST_F(StartMenuProgramsTest, WhatIsNoFileShortcutIsLeftOut) {
  const fs::path programs = folder(os::KnownFolder::kPrograms);
  link(programs / "Web.lnk", "");
  link(programs / "Tool.lnkx", "C:\\tool.exe");
  link(programs / ".lnk", "C:\\hidden.exe");
  shell().write_link(programs / "placeholder.txt", {});
  fs::create_directories(programs / "Broken");
  std::ofstream(programs / "Broken/Damaged.lnk") << "not a link";
  EXPECT_TRUE(list().empty());
}

TEST_F(StartMenuProgramsTest, SymbolicLinksAreNotFollowed) {
  const fs::path programs = folder(os::KnownFolder::kPrograms);
  const fs::path elsewhere = env_.os_root().parent_path() / "elsewhere";
  link(elsewhere / "Outside.lnk", "C:\\outside.exe");
  fs::create_directory_symlink(elsewhere, programs / "Linked");
  fs::create_symlink(elsewhere / "Outside.lnk", programs / "Outside.lnk");
  EXPECT_TRUE(list().empty());
}

TEST_F(StartMenuProgramsTest, BothFoldersAreListedUserFirst) {
  link(folder(os::KnownFolder::kPrograms) / "Editor.lnk", "C:\\Editor\\editor.exe");
  link(folder(os::KnownFolder::kCommonPrograms) / "Editor.lnk", "C:\\Editor\\editor.exe");
  link(folder(os::KnownFolder::kCommonPrograms) / "Shown.lnk", "C:\\Shown\\shown.exe");
  shell().set_display_name(folder(os::KnownFolder::kCommonPrograms) / "Shown.lnk", "Shown by Explorer");
  shell().set_display_name(folder(os::KnownFolder::kPrograms) / "Editor.lnk", std::nullopt);
  auto programs = list();
  ASSERT_EQ(programs.size(), 3u);
  EXPECT_EQ(programs[0], (StartMenuProgram{"Editor", "C:\\Editor\\editor.exe"}));
  std::ranges::sort(programs.begin() + 1, programs.end(), {}, &StartMenuProgram::name);
  EXPECT_EQ(programs[1], (StartMenuProgram{"Editor", "C:\\Editor\\editor.exe"}));
  EXPECT_EQ(programs[2], (StartMenuProgram{"Shown by Explorer", "C:\\Shown\\shown.exe"}));
  EXPECT_EQ(shell().open_shell_links(), 0u);
}

TEST_F(StartMenuProgramsTest, WithoutAShellLinkObjectTheListIsEmpty) {
  link(folder(os::KnownFolder::kPrograms) / "Editor.lnk", "C:\\Editor\\editor.exe");
  shell().set_shell_link_failure(os::kClassNotRegistered);
  EXPECT_TRUE(list().empty());
  shell().set_shell_link_failure(std::nullopt);
  shell().set_known_folder_failure(os::KnownFolder::kPrograms, os::kEFail);
  EXPECT_TRUE(list().empty());
}

TEST(FileStemTest, CutsAtTheLastDotOnly) {
  struct Case {
    std::string_view name, stem;
  } cases[] = {{"App.lnk", "App"}, {"a.b.lnk", "a.b"}, {".lnk", ".lnk"}, {"..", ".."}, {"plain", "plain"}};
  for (const auto& c : cases) EXPECT_EQ(file_stem_of(c.name), c.stem) << c.name;
}

}  // namespace
}  // namespace qm::platform
