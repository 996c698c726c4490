#include "platform/automation/browser_page_reads.h"

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_threads.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::optional<std::string>>;

class BrowserPageReadsTest : public ::testing::Test {
 protected:
  // Window 1 answers at once, window 2 only once the test lets it, window 3 gives nothing.
  std::optional<std::string> read(std::uint64_t window, std::string_view process) {
    if (window == 2) held_.wait();
    if (window == 3) return std::nullopt;
    return std::string(process) + ":" + std::to_string(window);
  }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  std::promise<void> release_;
  std::shared_future<void> held_ = release_.get_future().share();
  BrowserPageReads reads_{desktop_.threads(), [this](std::uint64_t w, std::string_view p) { return read(w, p); }};
};

TEST_F(BrowserPageReadsTest, TheAnswersByTheDeadlineCountInWindowOrderAndALateOneIsNotWaitedFor) {
  const std::vector<BrowserWindowRead> windows = {{1, "chrome"}, {2, "firefox"}, {3, "msedge"}, {4, "opera"}};
  const auto started = std::chrono::steady_clock::now();
  const Texts texts = reads_.read_pages(windows, 150ms);
  // Window 2 is still reading: the round ended on the deadline without it.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 150ms);
  EXPECT_EQ(texts, (Texts{"chrome:1", std::nullopt, std::nullopt, "opera:4"}));
  EXPECT_EQ(reads_.threads_started(), 4u);
  release_.set_value();
  reads_.join_all();
  EXPECT_EQ(reads_.read_pages(std::span(windows).first(1)), (Texts{"chrome:1"})) << "a later round starts afresh";
}

// Work done meanwhile overlaps the reads: an answer given while it ran counts if it came by the
// deadline, and not after it, however long that work took.
TEST_F(BrowserPageReadsTest, WorkMeanwhileOverlapsTheReadsAndTheDeadlineStillHolds) {
  struct Case {
    const char* name;
    bool answer_after_deadline;
    std::optional<std::string> second;
  };
  for (const Case& c : {Case{"by the deadline", false, "firefox:2"}, Case{"after the deadline", true, std::nullopt}}) {
    std::promise<void> release;
    held_ = release.get_future().share();
    const std::vector<BrowserWindowRead> windows = {{1, "chrome"}, {2, "firefox"}};
    int ran = 0;
    const Texts texts = reads_.read_pages(windows, 200ms, [&] {
      ++ran;
      // The deadline was set before this runs, so 250 ms from here is past it.
      if (c.answer_after_deadline) std::this_thread::sleep_for(250ms);
      release.set_value();
    });
    EXPECT_EQ(ran, 1) << c.name;
    EXPECT_EQ(texts, (Texts{"chrome:1", c.second})) << c.name;
    reads_.join_all();
  }
}

TEST_F(BrowserPageReadsTest, AThreadThatCannotBeStartedGivesNothing) {
  release_.set_value();
  desktop_.threads().set_creation_failure("out of resources");
  const std::vector<BrowserWindowRead> windows = {{1, "chrome"}, {4, "opera"}};
  EXPECT_EQ(reads_.read_pages(windows), (Texts{std::nullopt, std::nullopt}));
  EXPECT_EQ(reads_.threads_started(), 0u);
  desktop_.threads().set_creation_failure(std::nullopt);
  EXPECT_EQ(reads_.read_pages(windows), (Texts{"chrome:1", "opera:4"}));
}

}  // namespace
}  // namespace qm::platform
