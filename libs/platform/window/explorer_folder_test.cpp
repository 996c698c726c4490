#include "platform/window/explorer_folder.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_system_shell.h"
#include "os/simulated/simulated_windows.h"
#include "os/simulated/thread_ids.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

class ExplorerFolderTest : public ::testing::Test {
 protected:
  std::optional<std::string> folder(std::uint64_t window) { return folders_.explorer_folder_of_window(window); }
  os::SimulatedSystemShell& shell() { return desktop_.shell(); }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  ExplorerFolders folders_{desktop_.windows(), desktop_.shell(), desktop_.com()};
};

TEST_F(ExplorerFolderTest, TheFolderInFrontWhileItsViewHasTheFocus) {
  const std::uint64_t documents = shell().open_explorer_window(R"(C:\Users\me\Documents)");
  const std::uint64_t temp = shell().open_explorer_window(R"(C:\Temp)");
  desktop_.windows().user_activates(shell().explorer_parts(temp)->items);
  EXPECT_EQ(folder(temp), R"(C:\Temp)");
  desktop_.windows().user_activates(shell().explorer_parts(documents)->items);
  EXPECT_EQ(folder(documents), R"(C:\Users\me\Documents)");
  auto apartment = desktop_.com().apartment_of(os::current_thread_id());
  ASSERT_TRUE(apartment);
  EXPECT_EQ(apartment->initialisations, apartment->uninitialisations);
}

TEST_F(ExplorerFolderTest, TypingInTheAddressBarOrRenamingGivesNoFolder) {
  const std::uint64_t temp = shell().open_explorer_window(R"(C:\Temp)");
  desktop_.windows().user_activates(shell().explorer_parts(temp)->address);
  EXPECT_FALSE(folder(temp));
  desktop_.windows().user_activates(temp);  // the focus on the frame: no folder view in the chain
  EXPECT_FALSE(folder(temp));
}

TEST_F(ExplorerFolderTest, TheDesktopYieldsTheDesktopFolder) {
  const std::uint64_t desktop = shell().desktop_window();
  desktop_.windows().user_activates(shell().explorer_parts(desktop)->items);
  auto path = folder(desktop);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, *shell().sh_get_known_folder_path(os::KnownFolder::kDesktop, 0));
  desktop_.windows().user_activates(desktop);
  EXPECT_FALSE(folder(desktop)) << "the focus elsewhere in its chain";
}

TEST_F(ExplorerFolderTest, FailuresGiveNoPath) {
  const std::uint64_t temp = shell().open_explorer_window(R"(C:\Temp)");
  desktop_.windows().user_activates(shell().explorer_parts(temp)->items);
  shell().set_folder_unreadable(temp, true);
  EXPECT_FALSE(folder(temp));
  shell().set_folder_unreadable(temp, false);
  shell().set_shell_windows_failure(static_cast<std::int32_t>(0x80004005u));
  EXPECT_FALSE(folder(temp));
  shell().set_shell_windows_failure(std::nullopt);
  desktop_.com().set_initialize_failure(static_cast<std::int32_t>(0x80010106u));
  EXPECT_FALSE(folder(temp)) << "no apartment: no shell windows";
  desktop_.com().set_initialize_failure(std::nullopt);
  const std::uint64_t deep = shell().open_explorer_window(std::string(R"(C:\)") + std::string(32765, 'a'));
  desktop_.windows().user_activates(shell().explorer_parts(deep)->items);
  EXPECT_FALSE(folder(deep)) << "longer than 32767 units";
  EXPECT_FALSE(folder(desktop_.windows().create_foreign_window({.process_id = 8, .class_name = "Notepad", .title = ""})));
  EXPECT_FALSE(folder(0));
}

}  // namespace
}  // namespace qm::platform
