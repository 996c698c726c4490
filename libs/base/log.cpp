#include "base/log.h"

#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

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

// The level as the log file spells it. Critical is not a level of this program; should a
// library use it, it reads as an error.
constexpr std::string_view kLevelNames[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "ERROR", "OFF"};
static_assert(std::size(kLevelNames) == spdlog::level::n_levels);

class LevelName final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    std::string_view name = kLevelNames[static_cast<std::size_t>(msg.level)];
    dest.append(name.data(), name.data() + name.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelName>(); }
};

// "%*" is the level as above.
constexpr const char* kPattern = "[%Y-%m-%d][%H:%M:%S][%*][%n] %v";

}  // namespace

spdlog::logger& get(std::string_view target) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.loggers.find(target);
  if (it != r.loggers.end()) return *it->second;
  auto logger = std::make_unique<spdlog::logger>(std::string(target), r.sinks);
  // No formatter here: setting one on a logger would re-lay every sink already attached.
  logger->set_level(spdlog::level::trace);
  auto& ref = *logger;
  r.loggers.emplace(std::string(target), std::move(logger));
  return ref;
}

std::unique_ptr<spdlog::formatter> line_formatter() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>();
  formatter->add_flag<LevelName>('*').set_pattern(kPattern);
  return formatter;
}

void add_sink(std::shared_ptr<spdlog::sinks::sink> sink) {
  sink->set_formatter(line_formatter());
  registry().sinks->add_sink(std::move(sink));
}

void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) { registry().sinks->remove_sink(sink); }

}  // namespace qm::log
