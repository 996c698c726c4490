#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "os/simulated/event_record.h"

namespace qm::os {

// Which events a query selects.
using EventFilter = std::function<bool(const EventRecord&)>;

// The filter of an XPath query in the subset the service's callers use: "*" for every event,
// or "*[System[<condition>]]" with conditions Provider[@Name='X'] and EventID=N, joined by
// "and" and "or" (and binding closer) with parentheses, values in single or double quotes.
// None for any other query: the service refuses it as invalid.
std::optional<EventFilter> parse_event_filter(std::string_view query);

}  // namespace qm::os
