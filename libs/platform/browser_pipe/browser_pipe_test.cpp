#include "platform/browser_pipe/browser_pipe.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "browser_protocol/frame.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_session.h"
#include "os/simulated/system_pipes.h"
#include "os/system_errors.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

class BrowserPipeTest : public ::testing::Test {
 protected:
  qm::testing::TempDir root_;
  os::Desktop desktop_{root_.path()};
  BrowserPipeSystem system_{desktop_.pipes(), desktop_.processes(), desktop_.session()};
};

TEST_F(BrowserPipeTest, TheNameIsTheUsersAndSessions) {
  EXPECT_EQ(user_sid_string(desktop_.processes()), std::string(os::kSignedInUserSid));
  EXPECT_EQ(session_pipe_name(system_), "\\\\.\\pipe\\Quillmere.Browser." + std::string(os::kSignedInUserSid) + "." +
                                            std::to_string(desktop_.session().session_id()));
}

TEST_F(BrowserPipeTest, AConnectionCarriesFramesAndNamesItsClient) {
  const std::string name = *session_pipe_name(system_);
  auto instance = create_pipe_instance(system_, name, true);
  ASSERT_TRUE(instance);
  EXPECT_EQ(create_pipe_instance(system_, name, true).error().text(), "Access is denied. (os error 5)");

  auto client = desktop_.pipes().open_pipe(name);
  ASSERT_TRUE(client);
  auto connection = (*instance)->connect();
  ASSERT_TRUE(connection);
  const auto pid = (*connection)->client_process_id();
  ASSERT_TRUE(pid);
  EXPECT_EQ(*pid, static_cast<std::uint32_t>(::getpid()));
  EXPECT_EQ(process_image_path(system_, *pid), std::filesystem::read_symlink("/proc/self/exe").string());

  BrowserPipeConnection client_end(std::move(*client));
  ASSERT_TRUE(browser_protocol::write_frame(client_end, R"({"type":"hostHello"})", 64));
  EXPECT_EQ(browser_protocol::read_frame(**connection, 64),
            (std::expected<std::optional<std::string>, browser_protocol::FrameError>(R"({"type":"hostHello"})")));
  (*connection)->disconnect();
  EXPECT_EQ(browser_protocol::read_frame(client_end, 64),
            (std::expected<std::optional<std::string>, browser_protocol::FrameError>(std::optional<std::string>())));
}

TEST_F(BrowserPipeTest, ACancelledWaitSaysSo) {
  auto instance = create_pipe_instance(system_, *session_pipe_name(system_), true);
  ASSERT_TRUE(instance);
  (*instance)->cancel();
  auto connection = (*instance)->connect();
  ASSERT_FALSE(connection);
  EXPECT_TRUE(connection.error().cancelled());
}

}  // namespace
}  // namespace qm::platform
