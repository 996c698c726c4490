#include "core/capture/rule_cache.h"

#include <array>
#include <vector>

#include <re2/re2.h>

#include "base/log.h"
#include "core/capture/rule_pattern.h"
#include "base/utf8.h"

namespace qm {
namespace {

constexpr const char* kPrivacyLogTarget = "quillmere_core::privacy_filter";

struct RuleHit {
  const PrivacyRule* rule;
  MatchSpan span;
};

// A hit loses to one that covers it and is longer.
bool covered_by_longer(const RuleHit& hit, const RuleHit& other) {
  return other.span.start <= hit.span.start && other.span.end >= hit.span.end &&
         other.span.length() > hit.span.length();
}

}  // namespace

std::shared_ptr<const re2::RE2> compile_rule_pattern(std::string_view pattern) {
  auto compiled = build_rule_regex(pattern);
  return compiled ? *compiled : nullptr;
}

std::optional<MatchSpan> search_pattern(const re2::RE2& pattern, std::string_view text) {
  re2::StringPiece input(text.data(), text.size());
  const int group = rule_match_group(pattern);
  std::array<re2::StringPiece, 2> groups;
  if (!pattern.Match(input, 0, input.size(), re2::RE2::UNANCHORED, groups.data(), group + 1)) return std::nullopt;
  const re2::StringPiece found = groups[static_cast<std::size_t>(group)];
  const auto start = static_cast<std::size_t>(found.data() - input.data());
  return MatchSpan{start, start + found.size()};
}

std::shared_ptr<const re2::RE2> RuleCache::compiled(const std::string& pattern) {
  std::lock_guard lock(mutex_);
  if (auto it = patterns_.find(pattern); it != patterns_.end()) return it->second;
  auto compiled = compile_rule_pattern(pattern);
  if (!compiled) log::get(kPrivacyLogTarget).warn("an invalid privacy rule will be skipped");
  patterns_.emplace(pattern, compiled);
  return compiled;
}

const PrivacyRule* find_rule_match(RuleCache& cache, std::string_view text, std::span<const PrivacyRule> rules,
                                   PrivacyAction action) {
  const std::string_view trimmed = trim_unicode(text);
  const std::size_t lead = trimmed.empty() ? 0 : static_cast<std::size_t>(trimmed.data() - text.data());
  std::vector<RuleHit> hits;
  for (const PrivacyRule& rule : rules) {
    if (rule.action != action || trim_unicode(rule.pattern).empty()) continue;
    auto pattern = cache.compiled(rule.pattern);
    if (!pattern) continue;
    auto span = search_pattern(*pattern, text);
    if (!span && trimmed.size() != text.size()) {
      span = search_pattern(*pattern, trimmed);
      if (span) span = MatchSpan{span->start + lead, span->end + lead};
    }
    if (span) hits.push_back({&rule, *span});
  }
  for (const RuleHit& hit : hits) {
    bool loses = false;
    for (const RuleHit& other : hits) loses = loses || covered_by_longer(hit, other);
    if (!loses) return hit.rule;
  }
  return nullptr;
}

}  // namespace qm
