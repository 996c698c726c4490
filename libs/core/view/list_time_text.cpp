#include "core/view/list_time_text.h"

#include <chrono>

#include <fmt/format.h>

namespace qm {

std::string list_time_text(TimeMs at) {
  using namespace std::chrono;
  const sys_time<milliseconds> moment{milliseconds(at)};
  const auto day = floor<days>(moment);
  const year_month_day date{day};
  const hh_mm_ss clock{floor<milliseconds>(moment - day)};
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                 static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                 clock.hours().count(), clock.minutes().count(), clock.seconds().count());
  if (auto millis = clock.subseconds().count()) text += fmt::format(".{:03}", millis);
  return text + "Z";
}

}  // namespace qm
