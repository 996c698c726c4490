#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace qm::json {
struct Node;
}

namespace qm {

struct ClearMoments;

// How a run ended, as the run-end note ("run-end.json" in the data folder) records it.
enum class RunEnd : std::uint8_t { Running, Quit, SignOut, SystemEnd };

// "running", "quit", "signOut", "systemEnd".
std::string_view run_end_json_value(RunEnd end);
// "Running", "Quit", "SignOut", "SystemEnd".
std::string_view run_end_debug_name(RunEnd end);

// The note's content.
struct PreviousRun {
  RunEnd end = RunEnd::Running;
  UtcInstant at;
  std::optional<std::string> version;
  bool operator==(const PreviousRun&) const = default;
};

// "2026-03-01T18:04:11.1234567Z" written with no fraction when it is zero, else with the fewest
// of 3, 6 or 9 digits that show it exactly: "...11Z", "...11.123Z", "...11.123456700Z".
std::string note_time_text(UtcInstant at);
// The same instant as the log shows it: "2026-03-01 18:04:11.123 UTC".
std::string log_time_text(UtcInstant at);

// The note's bytes: pretty-printed JSON, keys "end", "at", "version" in this order, two spaces
// of indent, no newline after the closing brace; "version" left out when there is none.
std::string write_run_end_note_text(const PreviousRun& note);

// The "end" value: one of the four strings, or an object whose only key is one of them with the
// value null; anything else is none.
std::optional<RunEnd> parse_run_end(const json::Node& node);

// A note as the start reads it: an object (or the array [end, at, version]) with "end" and "at",
// "version" a string, null or missing, other keys ignored; none for anything else (a key given
// twice, an "at" that is no RFC 3339 date-time, anything but white space after the JSON).
std::optional<PreviousRun> read_run_end_note(std::string_view text);

// The note in the start's log line: "None", or "Some(PreviousRun { end: Quit, at: ..., version:
// Some("1.2.3") })".
std::string previous_run_debug(const std::optional<PreviousRun>& note);

// The newest end of the system its own log holds: a planned shutdown or restart, or a shutdown
// it did not expect (which counts as a shutdown).
struct SystemEndEntry {
  UtcInstant at;
  enum class Kind : std::uint8_t { Shutdown, Restart, Unexpected } kind = Kind::Shutdown;
};
// Reads the system's log; the failure's text otherwise.
using SystemEndLookup = std::function<std::expected<SystemEndEntry, std::string>()>;

// What the start does about the previous run: the reason text it logs and whether it empties the
// history. `moments` none counts as every flag off. The log is asked only for a system end with
// exactly one of shutdown and restart chosen.
struct StartDecision {
  std::string reason;
  bool clear = false;
  bool operator==(const StartDecision&) const = default;
};
StartDecision decide_at_start(const std::optional<PreviousRun>& note, std::string_view version,
                              const std::optional<ClearMoments>& moments, const SystemEndLookup& last_end);

}  // namespace qm
