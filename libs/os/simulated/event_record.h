#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"

namespace qm::os {

// One Data element of an event's EventData; an empty name writes it without one.
struct EventData {
  std::string name;
  std::string value;
};

// One event as a log keeps it, typed; the log renders it as the service does.
struct EventRecord {
  std::string channel = "System";
  std::string provider;
  std::uint32_t event_id = 0;
  TimeMs created = 0;
  std::vector<EventData> data{};
  // The quote character of the rendering's attribute values.
  char quote = '\'';
  // A rendering that replaces the typed one, unit for unit: a record damaged or cut off in the
  // log, which need not even be well-formed UTF-16.
  std::optional<std::u16string> xml{};
  // The service cannot render the record and answers this error.
  std::optional<std::uint32_t> render_error{};
};

// How a planned shutdown ended the session, as the user chose it.
enum class ShutdownChoice { kRestart, kShutdown, kPowerOff };
// The system's display language, which the words of its log entries follow.
enum class LogLanguage { kEnglish, kGerman };

// The entry User32 writes when a program or the user shuts down or restarts (event 1074): the
// process, computer, reason, reason code, the type in the system's language ("restart",
// "Neu starten", ...), comment and user.
EventRecord planned_shutdown_record(TimeMs at, ShutdownChoice choice, LogLanguage language, const std::string& computer,
                                    const std::string& user);
// The entry EventLog writes at start after the system went down unexpectedly (event 6008).
EventRecord unexpected_shutdown_record(TimeMs at, TimeMs went_down);

// The typed record's XML as the service renders it (no declaration, no line breaks); the
// replacing rendering is not consulted.
std::string render_event_xml(const EventRecord& record, std::uint64_t record_id, const std::string& computer);

}  // namespace qm::os
