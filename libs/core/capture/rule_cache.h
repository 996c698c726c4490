#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/settings/app_settings.h"

namespace re2 {
class RE2;
}

namespace qm {

// A user's rule pattern compiled once: Perl-style classes, word boundaries, counted repetition,
// non-capturing groups and the inline case-insensitive flag. None when it does not compile.
std::shared_ptr<const re2::RE2> compile_rule_pattern(std::string_view pattern);

// Where the pattern matches first (leftmost); none when it does not.
struct MatchSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t length() const { return end - start; }
};
std::optional<MatchSpan> search_pattern(const re2::RE2& pattern, std::string_view text);

// The compiled patterns of the user's rules, by pattern text. An invalid pattern is remembered as
// such and warned about once per run. Searches run outside the lock.
class RuleCache {
 public:
  std::shared_ptr<const re2::RE2> compiled(const std::string& pattern);

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const re2::RE2>, std::less<>> patterns_;  // null: invalid
};

// The winning rule with this action: among the rules whose pattern matches (the whole text, or
// the text without surrounding white space when that alone matches), the first in list order
// whose match is not strictly inside a longer match of another rule.
const PrivacyRule* find_rule_match(RuleCache& cache, std::string_view text, std::span<const PrivacyRule> rules,
                                   PrivacyAction action);

}  // namespace qm
