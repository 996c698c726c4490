#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace qm {

// Milliseconds since 1970-01-01 00:00:00 UTC: the one time unit of stored records.
using TimeMs = std::int64_t;

// The time source every time-dependent object receives.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeMs now_ms() const = 0;
};

class SystemClock final : public Clock {
 public:
  TimeMs now_ms() const override;
};

TimeMs system_now_ms();

// UTC time formatted with strftime conversions, e.g. "%Y%m%d%H%M%S".
std::string format_utc(TimeMs at, const char* format);

// RFC 3339 text in UTC with milliseconds, e.g. "2026-12-15T11:29:35.123Z".
std::string rfc3339_utc(TimeMs at);

// Reads an RFC 3339 date-time with its offset ("Z" or "+hh:mm"; "T", "t" or a space between
// date and time; up to nine fraction digits) as whole milliseconds, the fraction cut. Errors:
// "premature end of input", "input contains invalid characters", "input is out of range",
// "trailing input".
std::expected<TimeMs, std::string> parse_rfc3339(std::string_view text);

// An instant read exactly: whole seconds since 1970-01-01 00:00:00 UTC (floored) and the
// nanoseconds past them.
struct UtcInstant {
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;
  bool operator==(const UtcInstant&) const = default;
};

// The same reading, keeping all nine fraction digits.
std::expected<UtcInstant, std::string> parse_rfc3339_exact(std::string_view text);

}  // namespace qm
