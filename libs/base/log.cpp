#include "base/log.h"

#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/dist_sink.h>

namespace qm::log {

namespace {

// A target's spdlog logger and the facade that writes to it.
struct Target {
  Target(std::string name, spdlog::sink_ptr sink) : lines(std::move(name), std::move(sink)), logger(lines) {}
  spdlog::logger lines;
  Logger logger;
};

struct Registry {
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
  std::map<std::string, std::unique_ptr<Target>, std::less<>> loggers;
};

constexpr spdlog::level::level_enum spdlog_level(Level level) {
  switch (level) {
    case Level::kTrace: return spdlog::level::trace;
    case Level::kDebug: return spdlog::level::debug;
    case Level::kInfo: return spdlog::level::info;
    case Level::kWarn: return spdlog::level::warn;
    case Level::kError: return spdlog::level::err;
  }
  return spdlog::level::err;
}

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

bool Logger::should_log(Level level) const { return lines_.should_log(spdlog_level(level)); }

void Logger::write(Level level, std::string_view message) { lines_.log(spdlog_level(level), message); }

void Logger::flush() { lines_.flush(); }

Logger& get(std::string_view target) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.loggers.find(target);
  if (it != r.loggers.end()) return it->second->logger;
  auto made = std::make_unique<Target>(std::string(target), r.sinks);
  // No formatter here: setting one on a logger would re-lay every sink already attached.
  made->lines.set_level(spdlog::level::trace);
  Logger& logger = made->logger;
  r.loggers.emplace(std::string(target), std::move(made));
  return logger;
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
