#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "base/id.h"
#include "base/store_error.h"

namespace re2 {
class RE2;
}

namespace qm {

class ClipStore;
struct MaskingCandidate;

// The stored clips one rule pattern matches: unsaved ones, saved or pinned ones, and (besides
// one of those) the ones neither masked nor unmasked by the user, which the rule would mask.
struct RuleMatches {
  std::vector<Id> unsaved;
  std::vector<Id> saved;
  std::vector<Id> to_mask;
  bool operator==(const RuleMatches&) const = default;
};

// Empty lists for a blank or invalid pattern; the store's error is passed on.
std::expected<RuleMatches, StoreError> rule_matches_in_store(ClipStore& store, std::string_view pattern);

// A compiled rule pattern, and whether a text without its surrounding white space can match where
// the whole text does not (the pattern anchors at a start or an end).
struct RuleSearch {
  const re2::RE2& pattern;
  bool anchored = true;
};
RuleSearch rule_search(const re2::RE2& compiled, std::string_view pattern);

// Adds the clip when the pattern is found in its original text, that text trimmed, its current
// text, or that text trimmed (each trimmed form only when trimming changed it).
void rule_clip_predicate(const RuleSearch& search, RuleMatches& matches, const MaskingCandidate& clip);

}  // namespace qm
