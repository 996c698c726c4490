#include "core/capture/rule_pattern.h"

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <re2/re2.h>

#include "base/utf8.h"

namespace qm {

namespace {

constexpr std::int64_t kMaxCompiledBytes = 1'048'576;
constexpr int kMaxNesting = 250;

// The long Unicode property names the compiler knows only by their short forms.
constexpr std::pair<std::string_view, std::string_view> kLongProperties[] = {
    {"Letter", "L"},          {"Lowercase_Letter", "Ll"}, {"Uppercase_Letter", "Lu"}, {"Titlecase_Letter", "Lt"},
    {"Modifier_Letter", "Lm"}, {"Other_Letter", "Lo"},    {"Mark", "M"},              {"Nonspacing_Mark", "Mn"},
    {"Spacing_Mark", "Mc"},   {"Enclosing_Mark", "Me"},   {"Number", "N"},            {"Decimal_Number", "Nd"},
    {"Letter_Number", "Nl"},  {"Other_Number", "No"},     {"Punctuation", "P"},       {"Symbol", "S"},
    {"Math_Symbol", "Sm"},    {"Currency_Symbol", "Sc"},  {"Separator", "Z"},         {"Space_Separator", "Zs"},
    {"Other", "C"},           {"Control", "Cc"},          {"Format", "Cf"},           {"Private_Use", "Co"},
};

// The short form of a long property name; any other name as it is.
std::string_view short_property_name(std::string_view name) {
  for (const auto& [long_name, short_name] : kLongProperties)
    if (name == long_name) return short_name;
  return name;
}

// "\u00e9", "\U0001F600" and "\u{e9}" as the compiler writes them: "\x{...}". Only a pattern
// the plain reading took comes here, so the digits are there. The length of the escape written.
std::size_t rewrite_code_point_escape(std::string_view p, std::size_t at, std::string& out) {
  const std::size_t digits = p[at + 1] == 'u' ? 4 : 8;
  if (at + 2 < p.size() && p[at + 2] == '{') {
    const std::size_t close = p.find('}', at + 3);
    out += "\\x";
    out += p.substr(at + 2, close - at - 1);
    return close - at + 1;
  }
  out += "\\x{";
  out += p.substr(at + 2, digits);
  out += '}';
  return 2 + digits;
}

// "(?<name>" becomes "(?P<name>", "\p{Letter}" becomes "\p{L}", "\u00e9" becomes "\x{00e9}";
// escapes are copied whole, so a backslash never starts a rewrite.
std::string rewrite_for_compiler(std::string_view p) {
  std::string out;
  out.reserve(p.size() + 8);
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '\\' && i + 1 < p.size()) {
      const char c = p[i + 1];
      if (c == 'u' || c == 'U') {
        i += rewrite_code_point_escape(p, i, out) - 1;
        continue;
      }
      if ((c == 'p' || c == 'P') && i + 2 < p.size() && p[i + 2] == '{') {
        const std::size_t close = p.find('}', i + 3);
        if (close != std::string_view::npos) {
          std::string_view name = p.substr(i + 3, close - i - 3);
          bool negated = !name.empty() && name.front() == '^';
          if (negated) name.remove_prefix(1);
          for (const auto& [long_name, short_name] : kLongProperties) {
            if (name != long_name) continue;
            out += '\\';
            out += c;
            out += '{';
            if (negated) out += '^';
            out += short_name;
            out += '}';
            i = close;
            goto next;
          }
        }
      }
      out += p[i];
      out += p[++i];
      continue;
    }
    // The compiler reads Unicode always and knows no "u" flag: it goes, and a flag group that
    // set nothing else sets nothing.
    if (p.substr(i).starts_with("(?")) {
      std::size_t j = i + 2;
      std::string flags;
      for (; j < p.size() && std::string_view("imsUu-").find(p[j]) != std::string_view::npos; ++j)
        if (p[j] != 'u') flags += p[j];
      if (j > i + 2 && j < p.size() && (p[j] == ':' || p[j] == ')') && flags.size() != j - i - 2) {
        const bool none = flags.find_first_not_of('-') == std::string::npos;
        if (!(p[j] == ')' && none)) {
          out += "(?";
          if (!none) out += flags;
          out += p[j];
        }
        i = j;
        continue;
      }
    }
    if (p.substr(i).starts_with("(?<") && i + 3 < p.size() && p[i + 3] != '=' && p[i + 3] != '!') {
      out += "(?P<";
      i += 2;
      continue;
    }
    out += p[i];
  next:;
  }
  return out;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The plain reading of a pattern, left to right, that stops at the first error; also the deepest
// nesting it met.
class PatternReader {
 public:
  explicit PatternReader(std::string_view p) : p_(p) {}

  std::optional<RulePatternProblem> read() {
    // A pattern is text: bytes that are no UTF-8 are no expression.
    if (utf8_error(p_)) return RulePatternProblem::Syntax;
    bool operand = false;  // something a repetition can apply to stands before
    while (i_ < p_.size()) {
      const char c = p_[i_];
      if (c == '\\') {
        if (auto e = escape(false)) return e;
        operand = true;
      } else if (c == '[') {
        if (auto e = klass()) return e;
        operand = true;
      } else if (c == '(') {
        if (auto e = group()) return e;
        operand = false;
      } else if (c == ')') {
        if (depth_ == 0) return RulePatternProblem::Bracket;
        --depth_;
        ++i_;
        operand = true;
      } else if (c == '|') {
        ++i_;
        operand = false;
      } else if (c == '*' || c == '+' || c == '?') {
        if (!operand) return RulePatternProblem::Repetition;
        ++i_;
        if (i_ < p_.size() && p_[i_] == '?') ++i_;  // lazy
        if (auto e = nest()) return e;
        --depth_;
        operand = false;
      } else if (c == '{') {
        if (!operand) return RulePatternProblem::Repetition;
        if (auto e = counted()) return e;
        operand = false;
      } else {
        ++i_;
        operand = true;
      }
    }
    if (depth_ > 0) return RulePatternProblem::Bracket;
    return std::nullopt;
  }
  int deepest() const { return deepest_; }

 private:
  std::optional<RulePatternProblem> nest() {
    ++depth_;
    deepest_ = std::max(deepest_, depth_);
    if (depth_ > kMaxNesting) return RulePatternProblem::TooLarge;
    return std::nullopt;
  }

  std::optional<RulePatternProblem> hex_digits(std::size_t count) {
    std::uint32_t value = 0;
    std::size_t read = 0;
    if (i_ < p_.size() && p_[i_] == '{') {
      const std::size_t close = p_.find('}', i_);
      if (close == std::string_view::npos) return RulePatternProblem::Escape;
      const std::string_view digits = p_.substr(i_ + 1, close - i_ - 1);
      if (digits.empty() || digits.size() > 8) return RulePatternProblem::Escape;
      for (char d : digits) {
        if (!is_hex(d)) return RulePatternProblem::Escape;
        value = value * 16 + static_cast<std::uint32_t>(is_digit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
      }
      i_ = close + 1;
    } else {
      for (; read < count; ++read, ++i_) {
        if (i_ >= p_.size() || !is_hex(p_[i_])) return RulePatternProblem::Escape;
        const char d = p_[i_];
        value = value * 16 + static_cast<std::uint32_t>(is_digit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
      }
    }
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return RulePatternProblem::Escape;
    return std::nullopt;
  }

  // At a backslash.
  std::optional<RulePatternProblem> escape(bool in_class) {
    ++i_;
    if (i_ >= p_.size()) return RulePatternProblem::Escape;
    const char c = p_[i_++];
    if (is_digit(c)) return in_class ? RulePatternProblem::Syntax : RulePatternProblem::Backreference;
    if (c == 'x') return hex_digits(2);
    if (c == 'u') return hex_digits(4);
    if (c == 'U') return hex_digits(8);
    if (c == 'p' || c == 'P') {
      if (i_ >= p_.size()) return RulePatternProblem::Syntax;
      std::string_view name;
      if (p_[i_] == '{') {
        const std::size_t close = p_.find('}', i_);
        if (close == std::string_view::npos) return RulePatternProblem::Syntax;
        name = p_.substr(i_ + 1, close - i_ - 1);
        i_ = close + 1;
      } else {
        name = p_.substr(i_++, 1);
      }
      if (!known_property(name)) return RulePatternProblem::Syntax;
      return std::nullopt;
    }
    if (!in_class && c == 'b' && i_ < p_.size() && p_[i_] == '{') {
      const std::size_t close = p_.find('}', i_);
      if (close == std::string_view::npos) return RulePatternProblem::Syntax;
      const std::string_view kind = p_.substr(i_ + 1, close - i_ - 1);
      if (kind != "start" && kind != "end" && kind != "start-half" && kind != "end-half")
        return RulePatternProblem::Syntax;
      i_ = close + 1;
      return std::nullopt;
    }
    static constexpr std::string_view kMeaningful = "dDwWsSntrfva";
    static constexpr std::string_view kAnchors = "bBAz<>";
    if (kMeaningful.find(c) != std::string_view::npos) return std::nullopt;
    if (kAnchors.find(c) != std::string_view::npos)
      return in_class ? std::optional(RulePatternProblem::Syntax) : std::nullopt;
    if (is_alnum(c)) return in_class ? RulePatternProblem::Syntax : RulePatternProblem::Escape;
    // The compiler escapes ASCII only: a letter of another script after a backslash is none.
    if (static_cast<unsigned char>(c) >= 0x80) return RulePatternProblem::Escape;
    return std::nullopt;  // an escaped punctuation mark or other character stands for itself
  }

  // The one character an escape inside a class stands for, as a range end; -1 for a class
  // ("\d", "\p{L}") or another escape that names none. The compiler orders a range by these
  // values, so "[\x5a--]" (from "Z" down to "-") is refused here as it is there.
  static std::int64_t escaped_character(std::string_view escape) {
    if (escape.size() == 2 && !is_alnum(escape[1])) return static_cast<unsigned char>(escape[1]);
    if (escape.size() == 2) {
      switch (escape[1]) {
        case 'a': return 0x07;
        case 'f': return 0x0c;
        case 't': return 0x09;
        case 'n': return 0x0a;
        case 'r': return 0x0d;
        case 'v': return 0x0b;
        default: return -1;
      }
    }
    if (!escape.starts_with("\\x")) return -1;
    std::string_view digits = escape.substr(2);
    if (digits.starts_with("{") && digits.ends_with("}")) digits = digits.substr(1, digits.size() - 2);
    std::int64_t value = 0;
    for (char d : digits) {
      const int v = d >= '0' && d <= '9' ? d - '0' : d >= 'a' && d <= 'f' ? d - 'a' + 10 : d >= 'A' && d <= 'F' ? d - 'A' + 10 : -1;
      if (v < 0 || value > 0x10FFFF) return -1;
      value = value * 16 + v;
    }
    return digits.empty() ? -1 : value;
  }

  // At "[": the class up to its "]". Classes do not nest, as in the compiler: a "[" inside one
  // stands for itself, "[:alpha:]" names a class.
  std::optional<RulePatternProblem> klass() {
    if (auto e = nest()) return e;
    ++i_;
    if (i_ < p_.size() && p_[i_] == '^') ++i_;
    std::int64_t previous = -1;  // the last single character, for a range; -1: none
    if (i_ < p_.size() && p_[i_] == ']') {  // a leading "]" stands for itself, and may start a range
      previous = ']';
      ++i_;
    }
    bool range = false;
    while (i_ < p_.size()) {
      const char c = p_[i_];
      if (c == ']') {
        ++i_;
        --depth_;
        return std::nullopt;
      }
      if (c == '[') {
        if (p_.substr(i_).starts_with("[:")) {
          const std::size_t close = p_.find(":]", i_ + 2);
          if (close != std::string_view::npos) {
            if (!known_named_class(p_.substr(i_, close + 2 - i_))) return RulePatternProblem::Syntax;
            i_ = close + 2;
            previous = -1;
            continue;
          }
        }
      }
      std::int64_t single = -1;
      if (c == '\\') {
        const std::size_t at = i_;
        if (auto e = escape(true)) return e;
        single = escaped_character(p_.substr(at, i_ - at));
      } else if (c == '-' && !range && previous >= 0 && i_ + 1 < p_.size() && p_[i_ + 1] != ']') {
        range = true;
        ++i_;
        continue;
      } else {
        single = static_cast<unsigned char>(c);
        ++i_;
      }
      if (range) {
        if (single < 0 || previous < 0 || previous > single) return RulePatternProblem::Syntax;
        range = false;
        previous = -1;
      } else {
        previous = single;
      }
    }
    return RulePatternProblem::Bracket;
  }

  // At "(".
  std::optional<RulePatternProblem> group() {
    ++i_;
    if (auto e = nest()) return e;
    if (i_ >= p_.size() || p_[i_] != '?') return std::nullopt;
    ++i_;
    if (i_ >= p_.size()) return RulePatternProblem::Bracket;
    const std::string_view rest = p_.substr(i_);
    if (rest.starts_with("=") || rest.starts_with("!") || rest.starts_with("<=") || rest.starts_with("<!"))
      return RulePatternProblem::LookAround;
    if (rest.starts_with("P<") || rest.starts_with("<")) {
      i_ += rest.starts_with("P<") ? 2 : 1;
      const std::size_t close = p_.find('>', i_);
      if (close == std::string_view::npos) return RulePatternProblem::Bracket;
      const std::string_view name = p_.substr(i_, close - i_);
      if (name.empty() || is_digit(name.front())) return RulePatternProblem::Syntax;
      for (char n : name)
        if (!is_alnum(n) && n != '_') return RulePatternProblem::Syntax;
      i_ = close + 1;
      return std::nullopt;
    }
    // Flags up to ":" (a group) or ")" (for the rest of the enclosing group).
    std::string seen;
    bool negated = false;
    bool flag_after_minus = true;
    while (i_ < p_.size()) {
      const char c = p_[i_++];
      if (c == ':' || c == ')') {
        if (negated && !flag_after_minus) return RulePatternProblem::Flag;
        if (c == ')') --depth_;
        return std::nullopt;
      }
      if (c == '-') {
        if (negated) return RulePatternProblem::Flag;
        negated = true;
        flag_after_minus = false;
        continue;
      }
      if (std::string_view("imsUux").find(c) == std::string_view::npos) return RulePatternProblem::Flag;
      // The compiler has no verbose mode, and never reads other than Unicode.
      if (c == 'x' || (c == 'u' && negated)) return RulePatternProblem::Flag;
      if (seen.find(c) != std::string::npos) return RulePatternProblem::Flag;
      seen += c;
      flag_after_minus = true;
    }
    return RulePatternProblem::Bracket;
  }

  // At "{": a count, a count and ",", or two counts, then "}".
  std::optional<RulePatternProblem> counted() {
    ++i_;
    auto number = [&]() -> std::optional<std::uint64_t> {
      const std::size_t start = i_;
      std::uint64_t value = 0;
      while (i_ < p_.size() && is_digit(p_[i_])) {
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(p_[i_] - '0'), 1'000'000'000);
        ++i_;
      }
      return i_ > start ? std::optional(value) : std::nullopt;
    };
    const auto low = number();
    if (!low) return RulePatternProblem::Repetition;
    std::optional<std::uint64_t> high = low;
    if (i_ < p_.size() && p_[i_] == ',') {
      ++i_;
      high = number();
      if (!high) high = std::nullopt;
      if (high && *high < *low) {
        if (i_ < p_.size() && p_[i_] == '}') return RulePatternProblem::Repetition;
      }
    }
    if (i_ >= p_.size() || p_[i_] != '}') return RulePatternProblem::Repetition;
    ++i_;
    if (high && *high < *low) return RulePatternProblem::Repetition;
    if (i_ < p_.size() && p_[i_] == '?') ++i_;
    return std::nullopt;
  }

  // A class name ("L", "Greek", "^Lu", "Letter") the compiler knows, asked of the compiler itself,
  // which alone knows its list of scripts; each name once per reading.
  bool known_property(std::string_view name) {
    if (!name.empty() && name.front() == '^') name.remove_prefix(1);  // negated, once
    const std::string_view compiled = short_property_name(name);
    if (compiled.empty() || compiled.front() == '^') return false;
    if (auto seen = known_.find(compiled); seen != known_.end()) return seen->second;
    re2::RE2::Options quiet;
    quiet.set_log_errors(false);
    const std::string probe = "\\p{" + std::string(compiled) + "}";
    const bool ok = re2::RE2(probe, quiet).ok();
    known_.emplace(std::string(compiled), ok);
    return ok;
  }

  // "[:alpha:]", "[:^digit:]": likewise.
  bool known_named_class(std::string_view named) {
    if (auto seen = known_.find(named); seen != known_.end()) return seen->second;
    re2::RE2::Options quiet;
    quiet.set_log_errors(false);
    const std::string probe = "[" + std::string(named) + "]";
    const bool ok = re2::RE2(probe, quiet).ok();
    known_.emplace(std::string(named), ok);
    return ok;
  }

  std::string_view p_;
  std::size_t i_ = 0;
  int depth_ = 0;
  int deepest_ = 0;
  std::map<std::string, bool, std::less<>> known_;  // names asked of the compiler, and its answers
};

}  // namespace

std::string_view rule_pattern_problem_name(RulePatternProblem problem) {
  static constexpr std::array<std::string_view, 9> kNames = {
      "lookAround", "backreference", "flag", "bracket", "repetition", "escape", "tooLarge", "matchesEmpty", "syntax"};
  return kNames[static_cast<std::size_t>(problem)];
}

std::expected<std::shared_ptr<const re2::RE2>, RuleRegexError> build_rule_regex(std::string_view pattern) {
  PatternReader reader(pattern);
  const auto problem = reader.read();
  if (problem == RulePatternProblem::TooLarge || reader.deepest() > kMaxNesting)
    return std::unexpected(RuleRegexError{RuleRegexError::Kind::Size, "the expression is nested too deeply"});
  // The compiler takes some texts as they come (a repeated flag, a "{" without a count, a "\\b{"
  // of no boundary kind); a rule reads as the plain syntax does, so the check and the filter agree.
  if (problem)
    return std::unexpected(RuleRegexError{RuleRegexError::Kind::Syntax, std::string(rule_pattern_problem_name(*problem))});
  const std::string rewritten = rewrite_for_compiler(pattern);
  re2::RE2::Options options;
  options.set_log_errors(false);
  options.set_max_mem(kMaxCompiledBytes);
  auto compiled = std::make_shared<const re2::RE2>(re2::StringPiece(rewritten.data(), rewritten.size()), options);
  if (compiled->ok()) return compiled;
  const auto code = compiled->error_code();
  const RuleRegexError::Kind kind = code == re2::RE2::ErrorPatternTooLarge || code == re2::RE2::ErrorRepeatSize
                                        ? RuleRegexError::Kind::Size
                                        : RuleRegexError::Kind::Syntax;
  return std::unexpected(RuleRegexError{kind, compiled->error()});
}

std::optional<RulePatternProblem> read_rule_pattern(std::string_view pattern) {
  PatternReader reader(pattern);
  return reader.read();
}

std::optional<RulePatternProblem> check_rule_pattern(std::string_view pattern) {
  auto compiled = build_rule_regex(pattern);
  if (compiled) {
    re2::StringPiece empty;
    if (re2::RE2::PartialMatch(empty, **compiled)) return RulePatternProblem::MatchesEmpty;
    return std::nullopt;
  }
  if (compiled.error().kind == RuleRegexError::Kind::Size) return RulePatternProblem::TooLarge;
  return read_rule_pattern(pattern).value_or(RulePatternProblem::Syntax);
}

}  // namespace qm
