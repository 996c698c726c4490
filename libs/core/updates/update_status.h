#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/json_fwd.h"

namespace qm {

// What the update machinery is doing, as every window and the tray show it.
struct UpdateStatus {
  enum class State : std::uint8_t { kOff, kIdle, kChecking, kAvailable, kDownloading, kReady, kFailed };

  State state = State::kIdle;
  std::string version;        // available, downloading, ready
  std::uint8_t percent = 0;   // downloading
  bool startup = false;       // checking: the check at start

  static UpdateStatus off() { return {State::kOff, {}, 0, false}; }
  static UpdateStatus idle() { return {State::kIdle, {}, 0, false}; }
  static UpdateStatus checking(bool startup) { return {State::kChecking, {}, 0, startup}; }
  static UpdateStatus available(std::string version) { return {State::kAvailable, std::move(version), 0, false}; }
  static UpdateStatus downloading(std::string version, std::uint8_t percent) {
    return {State::kDownloading, std::move(version), percent, false};
  }
  static UpdateStatus ready(std::string version) { return {State::kReady, std::move(version), 0, false}; }
  static UpdateStatus failed() { return {State::kFailed, {}, 0, false}; }

  bool operator==(const UpdateStatus&) const = default;
};

// {"state": ..., then "version", "percent" and "startup" (true, only at start) where they belong}.
json::Json update_status_json(const UpdateStatus& status);
// The same as compact text, for logs and tests.
std::string update_status_text(const UpdateStatus& status);

// The version as the tray names it: without a final "-beta", or without the last "-preview."
// when only digits follow it.
std::string display_version(std::string_view version);

// The tray's update entry for a status, in English or German; none when it has no entry.
std::optional<std::string> update_tray_label(const UpdateStatus& status, bool english);

}  // namespace qm
