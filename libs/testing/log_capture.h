#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/common.h>

namespace qm::testing {

struct LogLine {
  std::string target;
  spdlog::level::level_enum level;
  std::string message;
};

// Records every log line written while it exists.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines() const;
  // True when a line of this level holds exactly `message`.
  bool has(spdlog::level::level_enum level, const std::string& message) const;
  // True when any line contains `fragment`.
  bool contains(const std::string& fragment) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::shared_ptr<void> sink_;
};

}  // namespace qm::testing
