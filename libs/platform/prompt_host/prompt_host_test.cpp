#include "platform/prompt_host/prompt_host.h"

#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "os/simulated/desktop.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "os/system_errors.h"
#include "os/window_constants.h"
#include "testing/log_capture.h"

namespace qm::platform {
namespace {

constexpr std::uint32_t kOtherProgram = 4242;
constexpr os::Rect kSecondMonitor{1920, 0, 3840, 1200};

// The desktop's threads, noting the name each new thread was given.
class NamingThreads final : public os::Threads {
 public:
  explicit NamingThreads(os::Threads& inner) : inner_(inner) {}
  std::uint32_t current_process_id() const override { return inner_.current_process_id(); }
  std::uint32_t current_thread_id() const override { return inner_.current_thread_id(); }
  std::expected<std::thread, std::string> create_thread(std::string name,
                                                        std::move_only_function<void()> body) override {
    {
      std::lock_guard lock(mutex_);
      names_.push_back(name);
    }
    return inner_.create_thread(std::move(name), std::move(body));
  }
  std::expected<void, std::uint32_t> set_current_thread_priority(int priority) override {
    return inner_.set_current_thread_priority(priority);
  }
  std::vector<std::string> names() const {
    std::lock_guard lock(mutex_);
    return names_;
  }

 private:
  os::Threads& inner_;
  mutable std::mutex mutex_;
  std::vector<std::string> names_;
};

class PromptHostTest : public ::testing::Test {
 protected:
  PromptHostTest() {
    second_ = desktop_.monitors().add_monitor({.bounds = kSecondMonitor,
                                     .work = {1920, 0, 3840, 1160},
                                     .dpi = 144,
                                     .primary = false,
                                     .device_name = "\\\\.\\DISPLAY2",
                                     .friendly_name = "",
                                     .device_path = ""});
    anchor_ = windows().create_foreign_window({.process_id = kOtherProgram,
                                               .class_name = "Notepad",
                                               .title = "notes.txt - Notepad",
                                               .rect = {2100, 100, 2900, 700}});
    windows().user_activates(anchor_);
  }
  os::SimulatedWindows& windows() { return desktop_.windows(); }
  PromptHost start() { return start_prompt_host({threads_, windows(), desktop_.monitors()}, anchor_); }

  testing::LogCapture log_;
  os::Desktop desktop_;
  NamingThreads threads_{desktop_.threads()};
  os::Hwnd anchor_ = 0;
  os::Hmonitor second_ = 0;
};

TEST_F(PromptHostTest, CoversTheAnchorsWholeMonitorOnItsOwnThreadWithoutTakingTheForeground) {
  PromptHost host = start();
  ASSERT_TRUE(host.window());
  auto facts = windows().snapshot(*host.window());
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->class_name, "Quillmere.PromptHost");
  EXPECT_EQ(facts->rect, kSecondMonitor) << "the full monitor, taskbar included";
  EXPECT_EQ(facts->ex_style, 0x080800A8u);
  EXPECT_EQ(facts->style, os::kWsPopup | os::kWsVisible);
  EXPECT_EQ(facts->alpha, std::optional<std::uint8_t>(3));
  EXPECT_EQ(facts->title, "");
  EXPECT_NE(facts->thread_id, desktop_.threads().current_thread_id());
  EXPECT_EQ(threads_.names(), std::vector<std::string>{"quillmere-prompt-host"});

  EXPECT_EQ(windows().get_foreground_window(), anchor_) << "shown without activating";
  EXPECT_EQ(windows().user_clicks({2500, 400}), anchor_) << "clicks pass through to the window beneath";
  EXPECT_EQ(windows().user_clicks({3500, 1000}), 0u) << "nothing beneath there";
  EXPECT_EQ(windows().get_foreground_window(), anchor_);

  const std::uint32_t host_thread = facts->thread_id;
  stop_prompt_host(host);
  EXPECT_FALSE(host.window());
  EXPECT_EQ(windows().find_window_ex(0, 0, "Quillmere.PromptHost", std::nullopt), 0u) << "the window is gone";
  EXPECT_TRUE(windows().wait_for_thread_exit(host_thread));
  stop_prompt_host(host);  // again: nothing to do
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(PromptHostTest, ASecondRequestMakesTheWindowAgainWithTheClassKept) {
  os::Hwnd first = 0;
  {
    PromptHost host = start();
    ASSERT_TRUE(host.window());
    first = *host.window();
  }  // dropping the host stops it
  EXPECT_FALSE(windows().is_window(first));
  PromptHost again = start();
  ASSERT_TRUE(again.window()) << "an existing class counts as registered";
  EXPECT_TRUE(windows().is_window(*again.window()));
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(PromptHostTest, TwoHostsAtOnceEachHaveTheirOwnThreadAndWindow) {
  PromptHost one = start();
  PromptHost two = start();
  ASSERT_TRUE(one.window());
  ASSERT_TRUE(two.window());
  EXPECT_NE(*one.window(), *two.window());
  EXPECT_NE(windows().snapshot(*one.window())->thread_id, windows().snapshot(*two.window())->thread_id);
  stop_prompt_host(one);
  EXPECT_TRUE(windows().is_window(*two.window())) << "stopping one leaves the other";
}

TEST_F(PromptHostTest, WithoutAThreadOrAWindowThereIsNoHostAndTheReasonIsLogged) {
  struct Case {
    const char* what;
    std::function<void(bool)> fault;
    std::string warning;  // empty: none
  } cases[] = {
      {"no thread",
       [&](bool on) { desktop_.threads().set_creation_failure(on ? std::optional<std::string>("Resource temporarily unavailable (os error 11)") : std::nullopt); },
       "the prompt host thread could not be started: Resource temporarily unavailable (os error 11)"},
      {"no window",
       [&](bool on) { windows().set_creation_failure(on ? std::optional(os::kErrorNotEnoughQuota) : std::nullopt); },
       "the prompt host window could not be created: Not enough quota is available to process this command. (os "
       "error 1816)"},
      {"no monitor facts",
       [&](bool on) {
         os::MonitorLayout wanted{.bounds = kSecondMonitor, .work = kSecondMonitor, .dpi = 96, .primary = false,
                              .device_name = "\\\\.\\DISPLAY2", .friendly_name = "", .device_path = ""};
         wanted.info_fails = on;
         desktop_.monitors().update_monitor(second_, wanted);
       },
       ""},
  };
  for (const auto& c : cases) {
    testing::LogCapture log;
    c.fault(true);
    PromptHost host = start();
    c.fault(false);
    EXPECT_FALSE(host.window()) << c.what;
    if (c.warning.empty()) {
      EXPECT_TRUE(log.lines().empty()) << c.what;
      continue;
    }
    ASSERT_EQ(log.lines().size(), 1u) << c.what;
    EXPECT_TRUE(log.has(spdlog::level::warn, c.warning)) << c.what << ": " << log.lines()[0].message;
    EXPECT_EQ(log.lines()[0].target, "quillmere_platform_windows::prompt_host");
  }
  EXPECT_EQ(windows().find_window_ex(0, 0, "Quillmere.PromptHost", std::nullopt), 0u);
}

}  // namespace
}  // namespace qm::platform
