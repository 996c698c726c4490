#include "app/startup/panic_log.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "base/log.h"
#include "base/thread_name.h"
#include "runtime/thread_start.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::app {
namespace {

PanicInfo info_here(std::string thread, std::string message) { return {std::move(thread), std::move(message), "app/queue.cpp", 41, 7}; }

TEST(PanicLog, WritesOneLineUnderItsTarget) {
  struct Case {
    const char* registered;  // as the check hands it over
    bool on_main;
    const char* shown;
  };
  const Case cases[] = {
      {"quillmere-field-reader", false, "quillmere-field-reader"},
      {"<unnamed>", false, "unnamed"},
      {"<unnamed>", true, "main"},
  };
  for (const auto& c : cases) {
    testing::LogCapture capture;
    auto write = [&] { log_panic(info_here(c.registered, "index 9 out of range")); };
    if (c.on_main) {
      write();
    } else {
      std::thread(write).join();
    }
    const std::string want = std::string("panic on thread '") + c.shown + "' at app/queue.cpp:41:7: index 9 out of range";
    EXPECT_TRUE(capture.has(spdlog::level::err, want)) << want;
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].target, "quillmere_lib::panic_log");
  }
}

PanicInfo g_handed_on;
int g_hand_ons = 0;
void record_hook(const PanicInfo& info) {
  g_handed_on = info;
  ++g_hand_ons;
}

TEST(PanicLog, HandsThePanicOnToTheHookItReplaced) {
  set_panic_hook(&record_hook);
  install_panic_log();
  install_panic_log();  // a second install must not make the log its own predecessor
  testing::LogCapture capture;
  log_panic(info_here("quillmere-sta", "(no message)"));
  EXPECT_EQ(g_hand_ons, 1);
  EXPECT_EQ(g_handed_on.thread_name, "quillmere-sta");
  EXPECT_EQ(g_handed_on.line, 41u);
  EXPECT_TRUE(capture.has(spdlog::level::err, "panic on thread 'quillmere-sta' at app/queue.cpp:41:7: (no message)"));
  set_panic_hook(nullptr);
}

// The death tests below run in a forked child (each test has no other threads when it forks); the
// child installs the log as main does, adds a log file, and ends through the panic.
std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// True when a line of `log` is the panic line for `thread` and `message`, at a location whose file
// ends in `file` (empty: any file) with a line and a column.
bool has_panic_line(const std::string& log, const std::string& thread, std::string_view file,
                    const std::string& message) {
  const std::string head = "[ERROR][quillmere_lib::panic_log] panic on thread '" + thread + "' at ";
  const std::string tail = ": " + message;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    auto at = line.find(head);
    if (at == std::string::npos || !line.ends_with(tail)) continue;
    std::string_view where(line);
    where = where.substr(at + head.size(), where.size() - at - head.size() - tail.size());
    auto column_at = where.rfind(':');
    if (column_at == std::string_view::npos) continue;
    auto line_at = where.rfind(':', column_at - 1);
    if (line_at == std::string_view::npos) continue;
    if (all_digits(where.substr(column_at + 1)) && all_digits(where.substr(line_at + 1, column_at - line_at - 1)) &&
        where.substr(0, line_at).ends_with(file))
      return true;
  }
  return false;
}

class PanicLogDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }

  void start_log() {
    install_panic_log();
    log::add_sink(std::make_shared<spdlog::sinks::basic_file_sink_mt>(log_file_.string()));
  }
  std::string logged() const { return read_text(log_file_); }

  testing::TempDir dir_;
  std::filesystem::path log_file_ = dir_.path() / "quillmere.log";
};

TEST_F(PanicLogDeathTest, EveryKindOfPanicEndsInTheLogLine) {
  struct Case {
    const char* name;
    void (*trigger)();
    const char* thread;
    const char* file;  // where the panic is reported
    const char* message;
  };
  const Case cases[] = {
      {"failed check on a named thread",
       [] { runtime::start_thread("quillmere-field-scan", [] { QM_CHECK(false, "scan ran twice"); }).join(); },
       "quillmere-field-scan", "panic_log_test.cpp", "scan ran twice"},
      {"exception escaping a thread started by the program",
       [] { runtime::start_thread("quillmere-prompt-host", [] { throw std::out_of_range("index 4 of 2"); }).join(); },
       "quillmere-prompt-host", "panic_log_test.cpp", "index 4 of 2"},
      {"exception escaping a thread started without the helper",
       [] {
         std::thread([] {
           set_current_thread_name("retention");
           throw std::runtime_error("retention lost its clock");
         }).join();
       },
       "retention", "panic_log.cpp", "retention lost its clock"},
      {"terminate without an exception on the main thread", [] { std::terminate(); }, "main", "panic_log.cpp",
       "(no message)"},
      {"exception of no text type", [] { std::thread([] { throw 17; }).join(); }, "unnamed", "panic_log.cpp",
       "(no message)"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(log_file_);
    EXPECT_DEATH(
        {
          start_log();
          c.trigger();
        },
        "")
        << c.name;
    // The line reached the file before the process ended: the log was flushed.
    EXPECT_TRUE(has_panic_line(logged(), c.thread, c.file, c.message)) << c.name << ": " << logged();
  }
}

}  // namespace
}  // namespace qm::app
