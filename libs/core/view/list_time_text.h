#pragma once

#include <string>

#include "base/clock.h"

namespace qm {

// A time as the list pages read it: RFC 3339 in UTC with "Z", a four-digit year, and the
// milliseconds as ".mmm" only when they are not zero ("2024-04-30T22:00:00Z").
std::string list_time_text(TimeMs at);

}  // namespace qm
