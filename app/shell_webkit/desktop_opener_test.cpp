// Showing a file selected in its folder, over a session bus of the test's own (a dbus-daemon GIO
// starts) with a file manager the test plays.

#include "app/shell_webkit/desktop_opener.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell_webkit/testing/file_manager_bus.h"

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using testing::FakeFileManager;
using testing::PrivateSessionBus;

TEST(ShowItemsInFileManager, TheFileManagerIsHandedTheFilesUriAsOneValue) {
  PrivateSessionBus session;
  FakeFileManager manager(session.address());
  ASSERT_TRUE(manager.serving());
  // Blanks, quotes and a semicolon stay inside the one URI: nothing of it is read as a command.
  const std::string uri = "file:///home/jana/Reports%20%272026%27%3B%20rm/summary.pdf";
  EXPECT_TRUE(show_items_in_file_manager(uri, 5s));
  EXPECT_EQ(manager.shown(), (std::vector<std::vector<std::string>>{{uri}}));
}

TEST(ShowItemsInFileManager, NoFileManagerOnTheBusIsTheBussError) {
  PrivateSessionBus session;
  const auto shown = show_items_in_file_manager("file:///tmp/a.txt", 5s);
  ASSERT_FALSE(shown);
  EXPECT_NE(shown.error().find("org.freedesktop.FileManager1"), std::string::npos) << shown.error();
}

TEST(ShowItemsInFileManager, NoSessionBusIsAnError) {
  std::optional<std::string> before;
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) before = address;
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillmere-test-bus", 1);
  EXPECT_FALSE(show_items_in_file_manager("file:///tmp/a.txt", 1s));
  if (before) setenv("DBUS_SESSION_BUS_ADDRESS", before->c_str(), 1);
  else unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace qm::app
