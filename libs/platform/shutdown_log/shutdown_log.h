#pragma once

#include <expected>
#include <string>
#include <variant>

#include "base/clock.h"
#include "platform/shutdown_log/shutdown_text.h"

namespace qm::os {
class EventLog;
}

namespace qm::platform {

// The system went down without shutting down (event 6008 of EventLog).
struct UnexpectedShutdown {
  bool operator==(const UnexpectedShutdown&) const = default;
};
// A shutdown or restart the user or a program asked for (event 1074 of User32).
struct PlannedShutdown {
  ShutdownType type = ShutdownType::kShutdown;
  bool operator==(const PlannedShutdown&) const = default;
};
using ShutdownKind = std::variant<UnexpectedShutdown, PlannedShutdown>;

struct ShutdownEvent {
  TimeMs time = 0;  // when the entry was made, UTC
  ShutdownKind kind;
  bool operator==(const ShutdownEvent&) const = default;
};

// How the system last went down: the newest planned or unexpected shutdown entry of the System
// log. Errors are texts for the caller to log.
std::expected<ShutdownEvent, std::string> read_last_shutdown(os::EventLog& log);

}  // namespace qm::platform
