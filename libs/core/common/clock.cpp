#include "core/common/clock.h"

#include <chrono>
#include <ctime>

#include <fmt/format.h>

namespace qm {

TimeMs system_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

TimeMs SystemClock::now_ms() const { return system_now_ms(); }

namespace {
std::tm utc_tm(TimeMs at) {
  std::time_t secs = static_cast<std::time_t>(at >= 0 ? at / 1000 : (at - 999) / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return tm;
}
}  // namespace

std::string format_utc(TimeMs at, const char* format) {
  std::tm tm = utc_tm(at);
  char buf[128];
  std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

std::string rfc3339_utc(TimeMs at) {
  int millis = static_cast<int>(((at % 1000) + 1000) % 1000);
  return fmt::format("{}.{:03}Z", format_utc(at, "%Y-%m-%dT%H:%M:%S"), millis);
}

}  // namespace qm
