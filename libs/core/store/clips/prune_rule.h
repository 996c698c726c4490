#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"

namespace qm {

// The retention filter: a clip matches when it matches any field that is set; a rule with no
// field set selects nothing.
struct PruneRule {
  // Unsaved clips beyond the N newest unsaved ones (pinned unsaved clips count towards N but are
  // never selected).
  std::optional<std::uint32_t> keep_newest = std::nullopt;
  // Unsaved, unpinned clips created before this time.
  std::optional<TimeMs> unsaved_before = std::nullopt;
  // Every clip created before this time, saved and pinned ones too.
  std::optional<TimeMs> all_before = std::nullopt;
};

// The WHERE text of a rule, from fixed pieces only, with the values its "?" parameters take.
struct PruneWhere {
  std::string text;
  std::vector<std::int64_t> params;
};

// None when the rule has no field set.
std::optional<PruneWhere> prune_where(const PruneRule& rule);

}  // namespace qm
