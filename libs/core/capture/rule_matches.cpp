#include "core/capture/rule_matches.h"

#include <re2/re2.h>

#include "base/utf8.h"
#include "core/capture/rule_cache.h"
#include "core/store/clip_store.h"
#include "base/expected_macros.h"

namespace qm {
namespace {

bool found(const re2::RE2& pattern, std::string_view text) {
  return re2::RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), pattern);
}

// Whether the text without its surrounding white space can hold a match the whole text does not:
// only when the pattern anchors at a start or an end. (White space is no word character, so \b
// and \B read the same at the trimmed text's edges as beside its white space.) Read from the text,
// so a "$" in a class counts too: that costs a search, never a match.
bool anchors_at_edges(std::string_view pattern) {
  return pattern.find_first_of("^$") != std::string_view::npos || pattern.find("\\A") != std::string_view::npos ||
         pattern.find("\\z") != std::string_view::npos;
}

bool found_in(const RuleSearch& search, std::string_view text) {
  if (found(search.pattern, text)) return true;
  if (!search.anchored) return false;
  const std::string_view trimmed = trim_unicode(text);
  return trimmed.size() != text.size() && found(search.pattern, trimmed);
}

}  // namespace

RuleSearch rule_search(const re2::RE2& compiled, std::string_view pattern) {
  return {compiled, anchors_at_edges(pattern)};
}

void rule_clip_predicate(const RuleSearch& search, RuleMatches& matches, const MaskingCandidate& clip) {
  const bool matched = (clip.original && found_in(search, *clip.original)) || found_in(search, clip.content);
  if (!matched) return;
  (clip.kept ? matches.saved : matches.unsaved).push_back(clip.id);
  if (!clip.masked && !clip.user_unmasked) matches.to_mask.push_back(clip.id);
}

std::expected<RuleMatches, StoreError> rule_matches_in_store(ClipStore& store, std::string_view pattern) {
  RuleMatches matches;
  if (trim_unicode(pattern).empty()) return matches;
  // The pattern as the filter compiles it, untrimmed: a space at its end is part of the rule.
  const auto compiled = compile_rule_pattern(pattern);
  if (!compiled) return matches;
  const RuleSearch search = rule_search(*compiled, pattern);
  QM_TRY(store.clips_for_masking([&](const MaskingCandidate& clip) { rule_clip_predicate(search, matches, clip); }));
  return matches;
}

}  // namespace qm
