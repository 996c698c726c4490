#include "tests/support/page_test_commands.h"

#include "base/json/read.h"
#include "base/json/write.h"

namespace qm::testing {

app::AppConfiguration with_self_test_pages(app::AppConfiguration config) {
  for (app::WindowDefinition& window : config.windows) window.page = kSelfTestPage;
  return config;
}

using nlohmann::ordered_json;

namespace {

// A value of the page's report, kept as a value the tests compare; null when it is missing.
ordered_json reported_value(const json::Node& report, std::string_view name) {
  const json::Node* value = report.find(name);
  return value ? ordered_json::parse(json::write_compact(*value), nullptr, false) : ordered_json();
}

}  // namespace

app::InvokeHandler PageTestCommands::handler() {
  return [this](app::Invoke invoke) {
    const json::Node& args = *invoke.payload.json_value();
    if (invoke.command == "page_test_ping") {
      {
        std::lock_guard lock(mutex_);
        ++pings_[invoke.window];
      }
      auto sent = shell_.emit(app::EventTarget::to(invoke.window), "page-test:event", ordered_json{{"window", invoke.window}});
      if (!sent) {
        std::move(invoke.resolver).reject(sent.error());
        return true;
      }
      std::move(invoke.resolver).resolve(ordered_json{{"window", invoke.window}, {"pong", true}});
      return true;
    }
    if (invoke.command == "page_test_report") {
      const json::Node* blocked = args.find("inlineScriptBlocked");
      SelfTestReport report{reported_value(args, "answer"), reported_value(args, "event"),
                            blocked && json::read_bool(*blocked).value_or(false)};
      {
        std::lock_guard lock(mutex_);
        reports_[invoke.window] = std::move(report);
      }
      changed_.notify_all();
      std::move(invoke.resolver).resolve_null();
      return true;
    }
    std::move(invoke.resolver).release();
    return false;
  };
}

std::map<std::string, SelfTestReport> PageTestCommands::reports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

std::map<std::string, int> PageTestCommands::pings() const {
  std::lock_guard lock(mutex_);
  return pings_;
}

bool PageTestCommands::wait_for_reports(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return reports_.size() >= count; });
}

}  // namespace qm::testing
