#pragma once

#include <condition_variable>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "app/configuration/app_configuration.h"
#include "app/shell/shell.h"

namespace qm::testing {

// The page the test hosts give every window in place of the program's own: the self-test of
// each window's way to the program, answered by PageTestCommands.
inline constexpr std::string_view kSelfTestPage = "self-test.html";
app::AppConfiguration with_self_test_pages(app::AppConfiguration config);

// What a page's self-test reported.
struct SelfTestReport {
  nlohmann::ordered_json answer;
  nlohmann::ordered_json event;
  bool inline_script_blocked = false;
};

// The program's side of the pages' self-test: "page_test_ping" sends the calling window the
// event "page-test:event" {"window"} and answers {"window","pong":true}; "page_test_report"
// records the page's report. Every other command is not taken.
class PageTestCommands {
 public:
  explicit PageTestCommands(app::Shell& shell) : shell_(shell) {}

  app::InvokeHandler handler();

  std::map<std::string, SelfTestReport> reports() const;
  // How often each window called "page_test_ping".
  std::map<std::string, int> pings() const;
  // Waits until `count` windows have reported; false when `limit` passes first.
  bool wait_for_reports(std::size_t count, std::chrono::milliseconds limit) const;

 private:
  app::Shell& shell_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, SelfTestReport> reports_;
  std::map<std::string, int> pings_;
};

}  // namespace qm::testing
