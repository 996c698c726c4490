#include "testing/log_capture.h"

#include <spdlog/sinks/base_sink.h>

#include "base/log.h"

namespace qm::testing {

struct LogCapture::State {
  std::mutex mutex;
  std::vector<LogLine> lines;
};

namespace {

class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit CaptureSink(std::shared_ptr<LogCapture::State> state) : state_(std::move(state)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    std::lock_guard lock(state_->mutex);
    state_->lines.push_back({std::string(msg.logger_name.data(), msg.logger_name.size()), msg.level,
                             std::string(msg.payload.data(), msg.payload.size())});
  }
  void flush_() override {}

 private:
  std::shared_ptr<LogCapture::State> state_;
};

}  // namespace

LogCapture::LogCapture() : state_(std::make_shared<State>()) {
  auto sink = std::make_shared<CaptureSink>(state_);
  log::add_sink(sink);
  sink_ = sink;
}

LogCapture::~LogCapture() {
  log::remove_sink(std::static_pointer_cast<spdlog::sinks::sink>(std::static_pointer_cast<CaptureSink>(sink_)));
}

std::vector<LogLine> LogCapture::lines() const {
  std::lock_guard lock(state_->mutex);
  return state_->lines;
}

bool LogCapture::has(spdlog::level::level_enum level, const std::string& message) const {
  for (const auto& line : lines())
    if (line.level == level && line.message == message) return true;
  return false;
}

bool LogCapture::contains(const std::string& fragment) const {
  for (const auto& line : lines())
    if (line.message.find(fragment) != std::string::npos) return true;
  return false;
}

}  // namespace qm::testing
