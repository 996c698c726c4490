#include "core/placeholders/local_moment.h"

#include <chrono>
#include <ctime>

#include <date/date.h>

namespace qm {

namespace {

constexpr std::int32_t kLowestYear = -32766;
constexpr std::int32_t kHighestYear = 32766;
// About 28,500 years either side of 1970: inside this span the calendar arithmetic cannot overflow.
constexpr std::int64_t kMaxAbsLocalSeconds = 900'000'000'000;

// The zone's offset from UTC at the instant, in seconds; 0 when the C library cannot tell.
std::int64_t utc_offset_seconds(std::int64_t utc_seconds) {
  std::time_t t = static_cast<std::time_t>(utc_seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

}  // namespace

bool is_valid_date(const LocalDate& date) {
  if (date.year < kLowestYear || date.year > kHighestYear) return false;
  if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) return false;
  return date::year_month_day{date::year{date.year}, date::month{date.month}, date::day{date.day}}
      .ok();
}

LocalMoment local_moment(TimeMs at) {
  using std::chrono::seconds;
  // Floor division: an instant before 1970 still belongs to the second that began before it.
  std::int64_t utc = at / 1000 - (at % 1000 < 0 ? 1 : 0);
  std::int64_t local = utc + utc_offset_seconds(utc);
  if (local > kMaxAbsLocalSeconds || local < -kMaxAbsLocalSeconds) return {{0, 0, 0}, 0};
  auto local_seconds = date::local_seconds{seconds{local}};
  auto day = date::floor<date::days>(local_seconds);
  date::year_month_day ymd{day};
  LocalMoment moment;
  moment.date = {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                 static_cast<unsigned>(ymd.day())};
  moment.seconds_of_day = static_cast<std::uint32_t>((local_seconds - day).count());
  return moment;
}

}  // namespace qm
