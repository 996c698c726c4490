#include "base/clock.h"
#include "base/expected_macros.h"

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

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

class Rfc3339Reader {
 public:
  explicit Rfc3339Reader(std::string_view text) : text_(text) {}

  std::expected<UtcInstant, std::string> read() {
    int year, month, day, hour, minute, second;
    if (!digits(4, year) || !expect('-') || !digits(2, month) || !expect('-') || !digits(2, day)) return fail();
    if (!expect_any("Tt ") || !digits(2, hour) || !expect(':') || !digits(2, minute) || !expect(':') ||
        !digits(2, second))
      return fail();
    std::int64_t nanos = 0;
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      int count = 0;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
        if (count < 9) nanos = nanos * 10 + (text_[at_] - '0');
        ++count;
        ++at_;
      }
      if (count == 0) return fail();
      for (int k = count; k < 9; ++k) nanos *= 10;
    }
    int offset = 0;
    if (at_ >= text_.size()) return std::unexpected("premature end of input");
    if (text_[at_] == 'Z' || text_[at_] == 'z') {
      ++at_;
    } else if (text_[at_] == '+' || text_[at_] == '-') {
      int sign = text_[at_++] == '-' ? -1 : 1;
      int oh, om;
      if (!digits(2, oh) || !expect(':') || !digits(2, om)) return fail();
      if (oh > 23 || om > 59) return std::unexpected("input is out of range");
      offset = sign * (oh * 3600 + om * 60);
    } else {
      return std::unexpected("input contains invalid characters");
    }
    if (at_ != text_.size()) return std::unexpected("trailing input");
    if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > days_in_month(year, month) || hour > 23 ||
        minute > 59 || second > 59)
      return std::unexpected("input is out of range");
    std::int64_t secs = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                        hour * 3600 + minute * 60 + second - offset;
    return UtcInstant{secs, static_cast<std::uint32_t>(nanos)};
  }

 private:
  std::unexpected<std::string> fail() const {
    if (ended_) return std::unexpected(std::string("premature end of input"));
    return std::unexpected(std::string("input contains invalid characters"));
  }
  bool digits(int n, int& out) {
    out = 0;
    for (int i = 0; i < n; ++i) {
      if (at_ >= text_.size()) return ended_ = true, false;
      char c = text_[at_];
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
      ++at_;
    }
    return true;
  }
  bool expect(char c) { return expect_any(std::string_view(&c, 1)); }
  bool expect_any(std::string_view set) {
    if (at_ >= text_.size()) return ended_ = true, false;
    if (set.find(text_[at_]) == std::string_view::npos) return false;
    ++at_;
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  bool ended_ = false;
};

}  // namespace

std::expected<UtcInstant, std::string> parse_rfc3339_exact(std::string_view text) { return Rfc3339Reader(text).read(); }

std::expected<TimeMs, std::string> parse_rfc3339(std::string_view text) {
  QM_ASSIGN_OR_RETURN(auto exact, parse_rfc3339_exact(text), std::move);
  return exact.seconds * 1000 + exact.nanos / 1'000'000;
}

}  // namespace qm
