#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/core.h>

// spdlog stays in log.cpp: a header that logs sees only this.
namespace spdlog {
class formatter;
class logger;
namespace sinks {
class sink;
}  // namespace sinks
}  // namespace spdlog

namespace qm::log {

enum class Level : std::uint8_t { kTrace, kDebug, kInfo, kWarn, kError };

// The logger of one target text (a module path such as "quillmere_core::crypto"). A line is
// formatted (with fmt, as spdlog would) only when its level is on; a single argument that is a
// text is written as it is.
class Logger {
 public:
  explicit Logger(spdlog::logger& lines) : lines_(lines) {}
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  bool should_log(Level level) const;
  void write(Level level, std::string_view message);
  void flush();

  template <typename... Args>
  void log(Level level, fmt::format_string<Args...> format, Args&&... args) {
    if (should_log(level)) write(level, fmt::format(format, std::forward<Args>(args)...));
  }
  template <typename T>
  void log(Level level, const T& message) {
    if (!should_log(level)) return;
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      write(level, std::string_view(message));
    } else {
      write(level, fmt::format("{}", message));
    }
  }

  template <typename... Args>
  void trace(fmt::format_string<Args...> format, Args&&... args) {
    log(Level::kTrace, format, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void debug(fmt::format_string<Args...> format, Args&&... args) {
    log(Level::kDebug, format, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void info(fmt::format_string<Args...> format, Args&&... args) {
    log(Level::kInfo, format, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void warn(fmt::format_string<Args...> format, Args&&... args) {
    log(Level::kWarn, format, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void error(fmt::format_string<Args...> format, Args&&... args) {
    log(Level::kError, format, std::forward<Args>(args)...);
  }
  template <typename T>
  void trace(const T& message) { log(Level::kTrace, message); }
  template <typename T>
  void debug(const T& message) { log(Level::kDebug, message); }
  template <typename T>
  void info(const T& message) { log(Level::kInfo, message); }
  template <typename T>
  void warn(const T& message) { log(Level::kWarn, message); }
  template <typename T>
  void error(const T& message) { log(Level::kError, message); }

 private:
  spdlog::logger& lines_;
};

// The logger of a target. All loggers write to the same sinks; lines carry the target so one file
// serves the whole program.
Logger& get(std::string_view target);

// Sinks shared by every logger, present and future. Each sink gets the line layout
// "[2026-12-15][11:29:35][ERROR][target] message" (local time; levels ERROR, WARN, INFO, DEBUG,
// TRACE); making a logger later leaves it as it is.
void add_sink(std::shared_ptr<spdlog::sinks::sink> sink);
void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

// A formatter of that line layout, for a sink that is not shared through add_sink.
std::unique_ptr<spdlog::formatter> line_formatter();

}  // namespace qm::log
