#include "base/log.h"

#include <map>
#include <mutex>
#include <string>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/dist_sink.h>

namespace qm::log {

namespace {

struct Registry {
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
  std::map<std::string, std::unique_ptr<spdlog::logger>, std::less<>> loggers;
};

Registry& registry() {
  static Registry* r = new Registry();  // outlives every thread that may still log at exit
  return *r;
}

}  // namespace

spdlog::logger& get(std::string_view target) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.loggers.find(target);
  if (it != r.loggers.end()) return *it->second;
  auto logger = std::make_unique<spdlog::logger>(std::string(target), r.sinks);
  logger->set_level(spdlog::level::trace);
  logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(kPattern));
  auto& ref = *logger;
  r.loggers.emplace(std::string(target), std::move(logger));
  return ref;
}

void add_sink(std::shared_ptr<spdlog::sinks::sink> sink) {
  sink->set_pattern(kPattern);
  registry().sinks->add_sink(std::move(sink));
}

void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) { registry().sinks->remove_sink(sink); }

}  // namespace qm::log
