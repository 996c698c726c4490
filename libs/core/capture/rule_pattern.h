#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace qm {

// Why a rule pattern does not compile: it would grow past the size or nesting limit, or its text
// is no expression (with the compiler's message).
struct RuleRegexError {
  enum class Kind : std::uint8_t { Size, Syntax };
  Kind kind = Kind::Syntax;
  std::string message;
};

// Compiles a pattern the way every privacy rule is compiled: case-sensitive unless it sets (?i),
// Unicode-aware, searched unanchored; at most 1,048,576 bytes of compiled expression and groups,
// classes and repetitions nested at most 250 deep. Named groups written "(?<name>" and long
// property names such as \p{Letter} are taken too.
std::expected<std::shared_ptr<const re2::RE2>, RuleRegexError> build_rule_regex(std::string_view pattern);

// The submatch that holds a rule's match: 0, or 1, the group that leaves out the character a \b at
// the pattern's edge read beyond it.
int rule_match_group(const re2::RE2& compiled);

// Why a pattern cannot serve as a rule, as the settings page explains it.
enum class RulePatternProblem : std::uint8_t {
  LookAround = 0, Backreference, Flag, Bracket, Repetition, Escape, TooLarge, MatchesEmpty, Syntax
};
// "lookAround", "backreference", "flag", "bracket", "repetition", "escape", "tooLarge",
// "matchesEmpty", "syntax".
std::string_view rule_pattern_problem_name(RulePatternProblem problem);

// The plain reading of a pattern, left to right, as the rules of the syntax say: its first problem, none
// when the text reads as an expression (which may still grow too large or match the empty text).
// Every pattern it takes, the compiler takes too.
std::optional<RulePatternProblem> read_rule_pattern(std::string_view pattern);

// None when the pattern compiles and does not match the empty text.
std::optional<RulePatternProblem> check_rule_pattern(std::string_view pattern);

}  // namespace qm
