#include "core/capture/rule_matches.h"

#include <re2/re2.h>

#include "base/utf8.h"
#include "core/capture/rule_cache.h"
#include "core/store/clip_store.h"

namespace qm {
namespace {

bool found_in(const re2::RE2& pattern, std::string_view text) {
  if (search_pattern(pattern, text)) return true;
  const std::string_view trimmed = trim_unicode(text);
  return trimmed.size() != text.size() && search_pattern(pattern, trimmed);
}

}  // namespace

void rule_clip_predicate(const re2::RE2& pattern, RuleMatches& matches, const MaskingCandidate& clip) {
  const bool matched = (clip.original && found_in(pattern, *clip.original)) || found_in(pattern, clip.content);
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
  auto walked = store.clips_for_masking([&](const MaskingCandidate& clip) { rule_clip_predicate(*compiled, matches, clip); });
  if (!walked) return std::unexpected(walked.error());
  return matches;
}

}  // namespace qm
