#include "platform/updates/process_installer_start.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"
#include "os/system_errors.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

class ProcessInstallerStartTest : public ::testing::Test {
 protected:
  ProcessInstallerStartTest() {
    desktop_.processes().add_launcher([this](std::string_view application) -> std::optional<std::uint32_t> {
      // The installer as the system would start it: what it finds in its file is what was tested.
      std::ifstream in{std::string(application), std::ios::binary};
      seen_.assign(std::istreambuf_iterator<char>(in), {});
      os::ProgramStart program;
      program.image_path = std::string(application);
      return desktop_.processes().start_program(program);
    });
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  std::string seen_;
  std::filesystem::path folder_ = env_.data_dir() / "updates";
};

TEST_F(ProcessInstallerStartTest, StartsThePackageFromANewFileOnlyTheUserMayUse) {
  ProcessInstallerStart start(desktop_.processes(), folder_);
  const std::string package = "installer bytes";
  ASSERT_TRUE(start.start_installer(as_bytes(package), "1.9.0-beta"));
  ASSERT_TRUE(start.start_installer(as_bytes(package), "1.9.0-beta"));

  const auto calls = desktop_.processes().create_calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0].application, calls[1].application) << "each start writes a file of its own";
  for (const auto& call : calls) {
    const std::filesystem::path path = call.application;
    EXPECT_EQ(path.parent_path(), folder_);
    EXPECT_TRUE(path.filename().string().starts_with("quillmere-1.9.0-beta-setup-")) << path;
    EXPECT_EQ(call.command_line, "\"" + call.application + "\" --passive");
    struct stat file {};
    ASSERT_EQ(::lstat(path.c_str(), &file), 0);
    EXPECT_TRUE(S_ISREG(file.st_mode));
    EXPECT_EQ(file.st_mode & 0777, 0700u);
  }
  struct stat folder {};
  ASSERT_EQ(::stat(folder_.c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(seen_, package);
  EXPECT_EQ(desktop_.processes().open_handles(), 0u);
}

TEST_F(ProcessInstallerStartTest, AStartTheSystemRefusesLeavesNoFile) {
  desktop_.processes().set_start_failure(os::kErrorAccessDenied);
  ProcessInstallerStart start(desktop_.processes(), folder_);
  const auto started = start.start_installer(as_bytes("x"), "1.9.0");
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "the installer could not be started: " + os::system_error_text(os::kErrorAccessDenied));
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

TEST_F(ProcessInstallerStartTest, AFolderThatCannotBeMadeIsTheError) {
  std::filesystem::create_directories(folder_.parent_path());
  std::ofstream(folder_) << "a file where the folder goes";
  ProcessInstallerStart start(desktop_.processes(), folder_);
  const auto started = start.start_installer(as_bytes("x"), "1.9.0");
  ASSERT_FALSE(started);
  EXPECT_TRUE(started.error().starts_with("the installer could not be written: ")) << started.error();
  EXPECT_TRUE(desktop_.processes().create_calls().empty());
}

}  // namespace
}  // namespace qm::platform
