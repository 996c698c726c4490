#include "browser_host/host_relay.h"

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_processes.h"
#include "testing/temp_env.h"

namespace qm::browser_host {
namespace {

TEST(OriginArgument, IsTheFirstArgumentAndOnlyIt) {
  const char* none[] = {"host", nullptr};
  const char* one[] = {"host", "chrome-extension://a/", nullptr};
  const char* two[] = {"host", "chrome-extension://a/", "--parent-window=42", nullptr};
  EXPECT_EQ(origin_argument(1, none), "");
  EXPECT_EQ(origin_argument(2, one), "chrome-extension://a/");
  EXPECT_EQ(origin_argument(3, two), "chrome-extension://a/");
}

// The failures before the pipe, on the simulated desktop (whose own process has no parent).
TEST(RunHostRelay, FailuresBeforeThePipeSayWhatTheyAreOrNothing) {
  testing::TempDir temp;
  os::Desktop desktop(temp.path());
  std::string said;
  int waits = 0;
  HostSystem system{.processes = desktop.processes(),
                    .pipes = desktop.pipes(),
                    .wait = [&](std::chrono::milliseconds) { ++waits; },
                    .report = [&](std::string_view line) { said += line; }};
  EXPECT_EQ(run_host_relay(system, "chrome-extension://a/", {}), 1);
  EXPECT_EQ(said, "quillmere-browser-host: no browser process found\n");

  said.clear();
  desktop.processes().set_own_image_path(std::nullopt);
  EXPECT_EQ(run_host_relay(system, "chrome-extension://a/", {}), 1);
  EXPECT_EQ(said, "");
  EXPECT_EQ(waits, 0);
}

}  // namespace
}  // namespace qm::browser_host
