#include "os/simulated/simulated_system_shell.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_windows.h"
#include "testing/temp_env.h"

namespace qm::os {
namespace {

namespace fs = std::filesystem;

class SimulatedSystemShellTest : public ::testing::Test {
 protected:
  SimulatedSystemShell& shell() { return desktop_.shell(); }
  testing::TempEnv env_;
  Desktop desktop_{env_.os_root()};
};

TEST_F(SimulatedSystemShellTest, KnownFoldersAreRealPrivateFoldersUnderTheRoot) {
  auto programs = shell().sh_get_known_folder_path(KnownFolder::kPrograms, 0);
  ASSERT_TRUE(programs);
  EXPECT_TRUE(programs->starts_with(env_.os_root().string()));
  struct stat info {};
  ASSERT_EQ(::stat(programs->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_NE(shell().sh_get_known_folder_path(KnownFolder::kCommonPrograms, 0), programs);
}

TEST_F(SimulatedSystemShellTest, LinksLoadFromFilesAndDamagedOnesFail) {
  const fs::path folder = env_.os_root() / "links";
  shell().write_link(folder / "App.lnk", {.target = "C:\\App\\app.exe", .arguments = "", .icon_file = "C:\\App\\app.ico",
                                          .icon_index = 2, .description = ""});
  fs::create_directories(folder);
  std::ofstream(folder / "Bad.lnk") << "QLNK 1\nicon=x\n";
  auto link = shell().create_shell_link();
  ASSERT_TRUE(link);
  EXPECT_EQ(shell().shell_link_load(*link, (folder / "App.lnk").string(), 0), kSOk);
  EXPECT_EQ(shell().shell_link_get_path(*link, 1024), "C:\\App\\app.exe");
  EXPECT_EQ(shell().shell_link_get_path(*link, 4), "C:\\");
  EXPECT_EQ(shell().shell_link_get_icon_location(*link), (std::pair<std::string, int>{"C:\\App\\app.ico", 2}));
  EXPECT_EQ(shell().shell_link_load(*link, (folder / "Bad.lnk").string(), 0), kEFail);
  EXPECT_FALSE(shell().shell_link_get_path(*link, 1024)) << "a failed load leaves the object empty";
  EXPECT_EQ(shell().shell_link_load(*link, (folder / "Missing.lnk").string(), 0), kHresultFileNotFound);
  shell().shell_link_release(*link);
  EXPECT_EQ(shell().open_shell_links(), 0u);
}

TEST_F(SimulatedSystemShellTest, OpenRequestsAreRecordedAndExplorerWindowsKnowTheirFolder) {
  EXPECT_GT(shell().shell_execute("open", "https://example.org/", ""), 32);
  EXPECT_EQ(shell().open_requests(), (std::vector<OpenRequest>{{"open", "https://example.org/", ""}}));
  const auto first = shell().open_explorer_window("C:\\Users\\me\\Documents");
  const auto second = shell().open_explorer_window("C:\\Temp");
  EXPECT_EQ(shell().explorer_folder(first), fs::path("C:\\Users\\me\\Documents"));
  EXPECT_EQ(desktop_.windows().get_class_name(second), "CabinetWClass");
  EXPECT_EQ(desktop_.windows().get_window_thread_process_id(first).process_id,
            desktop_.windows().get_window_thread_process_id(second).process_id);
  desktop_.windows().destroy_foreign_window(first);
  EXPECT_FALSE(shell().explorer_folder(first));
}

}  // namespace
}  // namespace qm::os
