#pragma once

#include <chrono>
#include <string_view>
#include <variant>

#include "base/bytes.h"

namespace qm {

// What fetching a website's symbol found: picture bytes, nothing usable (the website answered
// without one: kept for 30 days), or a failure (unreachable, a time-out, a temporary error: asked
// again after an hour).
struct FetchNothing {
  bool operator==(const FetchNothing&) const = default;
};
struct FetchFailure {
  bool operator==(const FetchFailure&) const = default;
};
using FetchOutcome = std::variant<Bytes, FetchNothing, FetchFailure>;

// One site's fetch, all its requests together, ends within this as a failure: the store has one
// loader for every site, so a site that answers slowly must not hold back the others.
inline constexpr std::chrono::milliseconds kSiteIconFetchLimit{30'000};

// The port through which the symbol store fetches a missing symbol; the platform implements it.
// A fetch blocks its caller (the store's loader thread) for as long as the requests take.
class SiteIconFetcher {
 public:
  virtual ~SiteIconFetcher() = default;
  // `host` passes is_plain_host.
  virtual FetchOutcome fetch_site_icon(std::string_view host) = 0;
  // Ends a fetch under way as a failure and every later one at once: the program is leaving.
  virtual void stop() = 0;
};

}  // namespace qm
