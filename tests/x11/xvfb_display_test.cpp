// A display of a test's own, when another test's server takes the same number between the check
// that it is free and this test's server start: the number is left to the other, never shared.
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "testing/temp_env.h"
#include "tests/support/xvfb_display.h"

namespace qm::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Puts `folder` first on PATH for as long as it lives.
class PathFirst {
 public:
  explicit PathFirst(const fs::path& folder) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    setenv("PATH", (folder.string() + ":" + old_).c_str(), 1);
  }
  ~PathFirst() { setenv("PATH", old_.c_str(), 1); }
  PathFirst(const PathFirst&) = delete;
  PathFirst& operator=(const PathFirst&) = delete;
  const std::string& old() const { return old_; }

 private:
  std::string old_;
};

std::string first_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

TEST(XvfbDisplayTest, ANumberAnotherServerTookWhileThisOneStartedIsLeftToIt) {
  TempDir folder;
  const fs::path stand_in = folder.path() / "Xvfb";
  // The first start plays the race: the other test's server comes up on the number this one was
  // given, and this one goes on a while, as a server that lost the lock does, before it ends.
  // Every later start is the real server.
  PathFirst path(folder.path());
  {
    std::ofstream script(stand_in);
    script << "#!/bin/sh\n"
           << "PATH='" << path.old() << "'\n"
           << "folder='" << folder.path().string() << "'\n"
           << "[ -e \"$folder/raced\" ] && exec Xvfb \"$@\"\n"
           << ": > \"$folder/raced\"\n"
           << "Xvfb \"$@\" >/dev/null 2>&1 &\n"
           << "echo $! > \"$folder/other\"\n"
           << "echo \"$1\" > \"$folder/number\"\n"
           << "while [ ! -e \"/tmp/.X11-unix/X${1#:}\" ]; do sleep 0.01; done\n"
           << "sleep 1\n"
           << "exit 1\n";
  }
  fs::permissions(stand_in, fs::perms::owner_all);

  std::unique_ptr<XvfbDisplay> display = XvfbDisplay::start();
  const std::string other_number = first_line(folder.path() / "number");
  const pid_t other = static_cast<pid_t>(std::atol(first_line(folder.path() / "other").c_str()));
  ASSERT_FALSE(other_number.empty()) << "the race was not run";
  ASSERT_TRUE(display) << "no display after the race";
  EXPECT_NE(display->name(), other_number) << "the display is the other server's";
  Display* connection = XOpenDisplay(display->name().c_str());
  EXPECT_NE(connection, nullptr) << "the display's own server does not answer";
  if (connection != nullptr) XCloseDisplay(connection);

  // The other server was started for the race; it ends by its id, and has ended once its lock
  // is gone (it is not this process's child to wait for).
  if (other > 0) {
    kill(other, SIGTERM);
    const fs::path lock = "/tmp/.X" + other_number.substr(1) + "-lock";
    for (int i = 0; i < 400 && fs::exists(lock); ++i) std::this_thread::sleep_for(5ms);
  }
}

}  // namespace
}  // namespace qm::testing
