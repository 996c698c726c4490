#include "core/capture/rule_pattern.h"

#include <array>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <set>

#include <fmt/format.h>
#include <re2/re2.h>
#include <utf8proc.h>

#include "base/utf8.h"

namespace qm {

namespace {

constexpr std::int64_t kMaxCompiledBytes = 1'048'576;
// What the matcher of a pattern that kept to that limit may use, its search caches included: the
// Unicode classes make programs and their automaton's states larger, and in the limit's own
// budget the search would keep rebuilding its cache.
constexpr std::int64_t kMatcherBytes = 8 << 20;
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

bool is_hex(char c);
bool is_digit(char c);
bool is_alnum(char c);

// The compiler's \w, \d, \s and \b read ASCII only; a rule reads them as Unicode does, so they are
// written out as Unicode classes. These are their members, as class items.
constexpr std::string_view kWordItems = "\\p{L}\\p{N}\\p{Mn}\\p{Pc}";
constexpr std::string_view kDigitItems = "\\p{Nd}";
constexpr std::string_view kNotDigitItems = "\\P{Nd}";
constexpr std::string_view kSpaceItems =
    "\\t\\n\\x0B\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}";
constexpr std::string_view kNotSpaceItems =
    "\\x00-\\x08\\x0E-\\x1F\\x21-\\x{84}\\x{86}-\\x{9F}\\x{A1}-\\x{167F}\\x{1681}-\\x{1FFF}\\x{200B}-\\x{2027}"
    "\\x{202A}-\\x{202E}\\x{2030}-\\x{205E}\\x{2060}-\\x{2FFF}\\x{3001}-\\x{10FFFF}";
// The one text never matches.
constexpr std::string_view kNever = "[^\\x00-\\x{10FFFF}]";
// The group that holds a match whose edges the rewritten \b had to read a character beyond. No
// rule can name it: a name the reading takes is ASCII.
constexpr std::string_view kSpanGroup = "qm_span\u00b5";

bool rule_word_character(char32_t cp) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT: case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_PC:
      return true;
    default:
      return false;
  }
}

// \W as class items: every other category, and the unassigned points, which no property names.
const std::string& not_word_items() {
  static const std::string items = [] {
    std::string out = "\\p{Mc}\\p{Me}\\p{Pd}\\p{Ps}\\p{Pe}\\p{Pi}\\p{Pf}\\p{Po}\\p{S}\\p{Z}\\p{C}";
    auto unassigned = [](char32_t cp) {
      return utf8proc_category(static_cast<utf8proc_int32_t>(cp)) == UTF8PROC_CATEGORY_CN;
    };
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
      if (!unassigned(cp)) continue;
      const char32_t first = cp;
      while (cp < 0x10FFFF && unassigned(cp + 1)) ++cp;
      out += fmt::format("\\x{{{:X}}}", static_cast<std::uint32_t>(first));
      if (cp != first) out += fmt::format("-\\x{{{:X}}}", static_cast<std::uint32_t>(cp));
    }
    return out;
  }();
  return items;
}

// The class items of \w, \W, \d, \D, \s or \S.
std::string_view perl_class_items(char letter) {
  switch (letter) {
    case 'w': return kWordItems;
    case 'W': return not_word_items();
    case 'd': return kDigitItems;
    case 'D': return kNotDigitItems;
    case 's': return kSpaceItems;
    default: return kNotSpaceItems;
  }
}

bool is_perl_class(char letter) { return std::string_view("wWdDsS").find(letter) != std::string_view::npos; }

// What a boundary sees on one side of it: a word character, another one, one of either (or none),
// or the edge of the text.
enum class Side : std::uint8_t { Word, NotWord, Unknown, Edge };

// The length of the UTF-8 sequence starting with this byte.
std::size_t sequence_length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

char32_t decode_at(std::string_view p, std::size_t at) {
  const std::u32string points = code_points(p.substr(at, sequence_length(static_cast<unsigned char>(p[at]))));
  return points.empty() ? 0 : points.front();
}

// Past the class that starts at p[at] == '[', read as the plain reading reads it.
std::size_t class_end(std::string_view p, std::size_t at) {
  std::size_t i = at + 1;
  if (i < p.size() && p[i] == '^') ++i;
  if (i < p.size() && p[i] == ']') ++i;
  while (i < p.size() && p[i] != ']') {
    if (p[i] == '\\') {
      i += 2;
    } else if (p.substr(i).starts_with("[:") && p.find(":]", i + 2) != std::string_view::npos) {
      i = p.find(":]", i + 2) + 2;
    } else {
      ++i;
    }
  }
  return std::min(i + 1, p.size());
}

// Whether the pattern has a "|" outside every group: then its edges are no single place.
bool alternates_at_top(std::string_view p) {
  int depth = 0;
  for (std::size_t i = 0; i < p.size();) {
    if (p[i] == '\\') {
      i += 2;
      continue;
    }
    if (p[i] == '[') {
      i = class_end(p, i);
      continue;
    }
    if (p[i] == '(') ++depth;
    if (p[i] == ')') --depth;
    if (p[i] == '|' && depth == 0) return true;
    ++i;
  }
  return false;
}

// The side of the characters a property names: one side for a category that lies within \w or
// outside it, Unknown for one that holds both (P) or a script.
Side property_side(std::string_view name) {
  static constexpr std::string_view kWord[] = {"L", "Lu", "Ll", "Lt", "Lm", "Lo", "N", "Nd", "Nl", "No", "Mn", "Pc"};
  static constexpr std::string_view kNotWord[] = {"Mc", "Me", "Pd", "Ps", "Pe", "Pi", "Pf", "Po", "S", "Sm", "Sc",
                                                  "Sk", "So", "Z", "Zs", "Zl", "Zp", "C", "Cc", "Cf", "Co", "Cs"};
  name = short_property_name(name);
  if (std::ranges::find(kWord, name) != std::end(kWord)) return Side::Word;
  if (std::ranges::find(kNotWord, name) != std::end(kNotWord)) return Side::NotWord;
  return Side::Unknown;
}

Side side_of(char32_t cp) { return rule_word_character(cp) ? Side::Word : Side::NotWord; }

// One character or one class written as a single item, inside brackets or outside: its side,
// where it ends, and the character it stands for (-1 for a class or an assertion).
struct Single {
  Side side;
  std::size_t end;
  std::int64_t character;
};

Single read_single(std::string_view p, std::size_t at) {
  const char c = p[at];
  if (c != '\\') {
    const char32_t cp = decode_at(p, at);
    return {side_of(cp), at + sequence_length(static_cast<unsigned char>(c)), cp};
  }
  if (at + 1 >= p.size()) return {Side::Unknown, at + 1, -1};
  const char e = p[at + 1];
  if (e == 'w' || e == 'd') return {Side::Word, at + 2, -1};
  if (e == 'W' || e == 's') return {Side::NotWord, at + 2, -1};
  static constexpr std::string_view kControls = "tnrfva";
  static constexpr char32_t kControlPoints[] = {0x09, 0x0a, 0x0d, 0x0c, 0x0b, 0x07};
  if (const auto k = kControls.find(e); k != std::string_view::npos) return {Side::NotWord, at + 2, kControlPoints[k]};
  if (e == 'p' || e == 'P') {
    std::size_t end = at + 3;
    std::string_view name = p.substr(at + 2, 1);
    if (at + 2 < p.size() && p[at + 2] == '{') {
      const std::size_t close = std::min(p.find('}', at + 3), p.size());
      name = p.substr(at + 3, close - at - 3);
      end = close + 1;
    }
    const bool negated = (e == 'P') != (!name.empty() && name.front() == '^');
    return {negated ? Side::Unknown : property_side(name), std::min(end, p.size()), -1};
  }
  if (e == 'x' || e == 'u' || e == 'U') {
    std::size_t i = at + 2;
    std::size_t stop = i + (e == 'x' ? 2 : e == 'u' ? 4 : 8);
    if (i < p.size() && p[i] == '{') {
      ++i;
      stop = p.find('}', i);
    }
    std::uint32_t value = 0;
    for (; i < stop && i < p.size() && is_hex(p[i]); ++i)
      value = value * 16 + static_cast<std::uint32_t>(is_digit(p[i]) ? p[i] - '0' : (p[i] | 0x20) - 'a' + 10);
    const std::size_t end = i < p.size() && p[i] == '}' ? i + 1 : i;
    return {side_of(value), end, value};
  }
  if (!is_alnum(e) && static_cast<unsigned char>(e) < 0x80)  // "\." and the like
    return {Side::NotWord, at + 2, static_cast<unsigned char>(e)};
  return {Side::Unknown, at + 2, -1};
}

// Both sides met so far, as one: Unknown once they differ.
Side joined(std::optional<Side> so_far, Side next) {
  return !so_far || *so_far == next ? next : Side::Unknown;
}

// The side of every character the class at p[at] == '[' takes, when it is one. Ranges are read
// point by point, up to a bound past which the side is not worth knowing.
Side class_side(std::string_view p, std::size_t at) {
  const std::size_t end = class_end(p, at) - 1;  // at its "]"
  std::size_t i = at + 1;
  if (i < end && p[i] == '^') {
    // Only the negation of a whole side is of one side.
    const std::string_view inner = p.substr(i + 1, end - i - 1);
    return inner == "\\w" ? Side::NotWord : inner == "\\W" ? Side::Word : Side::Unknown;
  }
  std::optional<Side> side;
  bool first = true;
  while (i < end) {
    if (!first || p[i] != ']') {
      const std::size_t close = p.substr(i).starts_with("[:") ? p.find(":]", i + 2) : std::string_view::npos;
      if (close != std::string_view::npos && close + 2 <= end + 1) {
        const std::string_view name = p.substr(i + 2, close - i - 2);
        static constexpr std::string_view kWordNames[] = {"alpha", "alnum", "digit", "lower", "upper", "word", "xdigit"};
        static constexpr std::string_view kOtherNames[] = {"space", "blank", "cntrl"};
        side = joined(side, std::ranges::find(kWordNames, name) != std::end(kWordNames)     ? Side::Word
                            : std::ranges::find(kOtherNames, name) != std::end(kOtherNames) ? Side::NotWord
                                                                                            : Side::Unknown);
        i = close + 2;
        first = false;
        continue;
      }
    }
    first = false;
    Single item = read_single(p, i);
    i = item.end;
    if (item.character >= 0 && i + 1 < end && p[i] == '-') {
      const Single last = read_single(p, i + 1);
      i = last.end;
      constexpr std::int64_t kLongestRangeRead = 0x10000;
      if (last.character < item.character || last.character - item.character > kLongestRangeRead) return Side::Unknown;
      for (std::int64_t cp = item.character; cp <= last.character; ++cp)
        side = joined(side, side_of(static_cast<char32_t>(cp)));
      continue;
    }
    side = joined(side, item.side);
  }
  return side.value_or(Side::Unknown);
}

// The side the single-character atom at p[at] shows a boundary before it (or after it), and where
// it ends; Unknown for everything else (groups, ".", assertions).
std::pair<Side, std::size_t> atom_side(std::string_view p, std::size_t at) {
  const char c = p[at];
  if (c == '[') return {class_side(p, at), class_end(p, at)};
  if (std::string_view("()|.^$*+?{").find(c) != std::string_view::npos) return {Side::Unknown, at + 1};
  const Single single = read_single(p, at);
  return {single.side, single.end};
}

// Whether the repetition at p[at] (if any) may repeat its atom no times.
bool repeats_none(std::string_view p, std::size_t at) {
  if (at >= p.size()) return false;
  if (p[at] == '*' || p[at] == '?') return true;
  if (p[at] != '{') return false;
  std::size_t i = at + 1;
  while (i < p.size() && p[i] == '0') ++i;
  return i > at + 1 && i < p.size() && (p[i] == ',' || p[i] == '}');
}

// Past the opening of the group at p[at] == '(': "(", "(?:", "(?i:", "(?i)", "(?P<name>", "(?<name>".
std::size_t opener_end(std::string_view p, std::size_t at) {
  if (!p.substr(at).starts_with("(?")) return at + 1;
  std::size_t j = at + 2;
  if (j < p.size() && (p[j] == 'P' || p[j] == '<')) return std::min(p.find('>', j), p.size() - 1) + 1;
  while (j < p.size() && p[j] != ':' && p[j] != ')') ++j;
  return std::min(j + 1, p.size());
}

// A group of flags alone, "(?i)": it matches nothing and closes nothing.
bool flags_only(std::string_view p, std::size_t at) {
  if (!p.substr(at).starts_with("(?") || at + 2 >= p.size() || p[at + 2] == 'P' || p[at + 2] == '<') return false;
  return p[opener_end(p, at) - 1] == ')';
}

// Past the ")" that closes the group at p[at] == '('.
std::size_t group_end(std::string_view p, std::size_t at) {
  int depth = 0;
  for (std::size_t i = at; i < p.size();) {
    if (p[i] == '\\') {
      i += 2;
    } else if (p[i] == '[') {
      i = class_end(p, i);
    } else if (p[i] == '(' && flags_only(p, i)) {
      i = opener_end(p, i);
    } else {
      if (p[i] == '(') ++depth;
      if (p[i] == ')' && --depth == 0) return i + 1;
      ++i;
    }
  }
  return p.size();
}

Side group_first_side(std::string_view p, std::size_t at);

// The side of the first character what starts at p[at] matches, when it is one: an atom that is
// there at least once, or a group whose every branch starts so.
Side first_side(std::string_view p, std::size_t at) {
  while (at < p.size() && flags_only(p, at)) at = opener_end(p, at);
  if (at >= p.size()) return Side::Unknown;
  if (p[at] == '(') {
    const Side side = group_first_side(p, at);
    return repeats_none(p, group_end(p, at)) ? Side::Unknown : side;
  }
  const auto [side, end] = atom_side(p, at);
  return repeats_none(p, end) ? Side::Unknown : side;
}

Side group_first_side(std::string_view p, std::size_t at) {
  const std::size_t close = group_end(p, at) - 1;
  std::optional<Side> side = first_side(p, opener_end(p, at));
  for (std::size_t i = opener_end(p, at); i < close && side != Side::Unknown;) {
    if (p[i] == '\\') {
      i += 2;
    } else if (p[i] == '[') {
      i = class_end(p, i);
    } else if (p[i] == '(') {
      i = flags_only(p, i) ? opener_end(p, i) : group_end(p, i);
    } else if (p[i] == '|') {
      side = joined(side, first_side(p, ++i));
    } else {
      ++i;
    }
  }
  return side.value_or(Side::Unknown);
}

// Writes a pattern the plain reading took in the compiler's syntax: "(?<name>" becomes "(?P<name>",
// "\p{Letter}" becomes "\p{L}", "\u00e9" becomes "\x{00e9}", \w, \d and \s (and their negations)
// become Unicode classes, inside brackets too; escapes are copied whole otherwise, so a backslash
// never starts a rewrite.
//
// A \b or \B is decided from its neighbours where both are of one side: single characters,
// classes of one side, groups whose branches agree. At an edge of the pattern it reads the
// character beyond the match, which the group kSpanGroup then leaves out. Beside anything else
// (".", a class of both sides, a repetition that may repeat nothing) it stays the compiler's ASCII
// boundary.
class CompilerWriter {
 public:
  explicit CompilerWriter(std::string_view p) : p_(p), edges_(!alternates_at_top(p)) {}

  std::string write() {
    out_.reserve(p_.size() + 16);
    while (i_ < p_.size()) step();
    if (!spanned_) return std::move(out_);
    std::string wrapped = out_.substr(0, body_start_);
    wrapped += "(?P<";
    wrapped += kSpanGroup;
    wrapped += '>';
    wrapped += std::string_view(out_).substr(body_start_);
    wrapped += ')';
    wrapped += trail_;
    return wrapped;
  }

 private:
  void step() {
    const char c = p_[i_];
    if (c == '\\' && i_ + 1 < p_.size()) {
      escape();
      return;
    }
    if (c == '[') {
      const Side side = class_side(p_, i_);
      klass();
      previous_ = side;
      return;
    }
    if (c == '*' || c == '?' || (c == '{' && repeats_none(p_, i_))) {
      // After a repetition "?" is its laziness, and leaves the side as it was.
      if (!(c == '?' && after_repetition_)) previous_ = Side::Unknown;
    }
    if (c == '(') {
      group();
      return;
    }
    after_repetition_ = c == '*' || c == '+' || c == '?' || (c == '}' && counting_);
    if ((c == '|' || c == ')') && !branches_.empty()) {
      // A group shows the side its every branch ends with.
      const Side side = joined(branches_.back(), previous_);
      if (c == '|') {
        branches_.back() = side;
        previous_ = Side::Unknown;
      } else {
        branches_.pop_back();
        previous_ = side;
      }
      out_ += c;
      ++i_;
      return;
    }
    if (std::string_view("()|.^$").find(c) != std::string_view::npos) {
      previous_ = Side::Unknown;
      out_ += c;
      ++i_;
      return;
    }
    if (std::string_view("*+?{},0123456789").find(c) != std::string_view::npos && in_repetition(c)) {
      out_ += c;
      ++i_;
      return;
    }
    const auto [side, end] = atom_side(p_, i_);
    out_ += p_.substr(i_, end - i_);
    i_ = end;
    previous_ = side;
  }

  // At "(": a group's opening, copied whole, so its name or flags are no characters of the match.
  void group() {
    after_repetition_ = false;
    if (flag_group()) return;
    previous_ = Side::Unknown;
    const std::string_view rest = p_.substr(i_);
    branches_.emplace_back();
    if (rest.starts_with("(?P<") || rest.starts_with("(?<")) {
      const std::size_t close = p_.find('>', i_);
      out_ += "(?P<";
      const std::size_t name = i_ + (rest.starts_with("(?P<") ? 4 : 3);
      out_ += p_.substr(name, close + 1 - name);
      i_ = close + 1;
    } else if (rest.starts_with("(?:")) {
      out_ += "(?:";
      i_ += 3;
    } else {
      out_ += '(';
      ++i_;
    }
  }

  // Inside "{m,n}" or at a repetition operator: it keeps the side of the atom before.
  bool in_repetition(char c) {
    if (c == '{') counting_ = true;
    const bool counted = counting_;
    if (c == '}') counting_ = false;
    return counted || c == '*' || c == '+' || c == '?';
  }

  // The compiler reads Unicode always and knows no "u" flag: it goes, and a flag group that set
  // nothing else sets nothing. A group of flags alone keeps the pattern's start a start.
  bool flag_group() {
    if (!p_.substr(i_).starts_with("(?")) return false;
    std::size_t j = i_ + 2;
    std::string flags;
    for (; j < p_.size() && std::string_view("imsUu-").find(p_[j]) != std::string_view::npos; ++j)
      if (p_[j] != 'u') flags += p_[j];
    if (j == i_ + 2 || j >= p_.size() || (p_[j] != ':' && p_[j] != ')')) return false;
    const bool none = flags.find_first_not_of('-') == std::string::npos;
    if (!(p_[j] == ')' && none)) {
      out_ += "(?";
      if (!none) out_ += flags;
      out_ += p_[j];
    }
    if (p_[j] == ':') {
      previous_ = Side::Unknown;
      branches_.emplace_back();
    }
    i_ = j + 1;
    after_repetition_ = false;
    return true;
  }

  void escape() {
    const char c = p_[i_ + 1];
    after_repetition_ = false;
    if ((c == 'b' || c == 'B') && !(i_ + 2 < p_.size() && p_[i_ + 2] == '{')) {
      boundary(c == 'b');
      return;
    }
    if (is_perl_class(c)) {
      previous_ = c == 'w' || c == 'd' ? Side::Word : c == 'W' || c == 's' ? Side::NotWord : Side::Unknown;
      out_ += c == 'W' || c == 'D' || c == 'S' ? "[^" : "[";
      out_ += perl_class_items(static_cast<char>(c | 0x20));
      out_ += ']';
      i_ += 2;
      return;
    }
    const auto [side, end] = atom_side(p_, i_);
    previous_ = side;
    if (c == 'u' || c == 'U' || c == 'p' || c == 'P') {
      in_class_escape(out_);
    } else {
      out_ += p_.substr(i_, end - i_);
      i_ = end;
    }
  }

  // A \b (or \B) whose sides are known is always or never there; at the pattern's edge it reads
  // the character beyond.
  void boundary(bool wanted) {
    if (i_ + 2 < p_.size() && std::string_view("*+?{").find(p_[i_ + 2]) != std::string_view::npos) {
      // A repeated boundary is the compiler's to judge, as it always was.
      out_ += p_.substr(i_, 2);
      i_ += 2;
      previous_ = Side::Unknown;
      return;
    }
    const Side before = edges_ && at_start() ? Side::Edge : previous_;
    i_ += 2;
    const Side after = i_ >= p_.size() ? (edges_ ? Side::Edge : Side::Unknown) : first_side(p_, i_);
    const auto known = [](Side s) { return s == Side::Word || s == Side::NotWord; };
    const std::string word = "[" + std::string(kWordItems) + "]";
    const std::string not_word = "[^" + std::string(kWordItems) + "]";
    if (known(before) && known(after)) {
      out_ += ((before != after) == wanted) ? "(?:)" : kNever;
    } else if (before == Side::Edge && known(after)) {
      // The character before the match must be a word character or not, or the text starts.
      const bool word_before = (after == Side::NotWord) == wanted;
      out_ += word_before ? word : "(?:\\A|" + not_word + ")";
      body_start_ = out_.size();
      spanned_ = true;
    } else if (after == Side::Edge && known(before)) {
      const bool word_after = (before == Side::NotWord) == wanted;
      trail_ = word_after ? word : "(?:\\z|" + not_word + ")";
      spanned_ = true;
    } else {
      out_ += wanted ? "\\b" : "\\B";
    }
    previous_ = Side::Unknown;
  }

  // Nothing but groups of flags stands before: the text's start is the pattern's.
  bool at_start() const {
    for (std::size_t i = 0; i < out_.size();) {
      if (!std::string_view(out_).substr(i).starts_with("(?")) return false;
      const std::size_t close = out_.find_first_not_of("imsU-", i + 2);
      if (close == std::string::npos || out_[close] != ')') return false;
      i = close + 1;
    }
    return true;
  }

  // At "[": the class up to its "]", its Perl classes written out.
  void klass() {
    after_repetition_ = false;
    const std::size_t end = class_end(p_, i_);
    out_ += '[';
    std::size_t i = i_ + 1;
    if (i < end && p_[i] == '^') out_ += p_[i++];
    if (i < end && p_[i] == ']') out_ += p_[i++];
    while (i < end) {
      if (p_[i] == '\\' && i + 1 < end && is_perl_class(p_[i + 1])) {
        out_ += perl_class_items(p_[i + 1]);
        i += 2;
        // The items end in a property or a range: a "-" after them is a dash, as the reading took it.
        if (i + 1 < end && p_[i] == '-' && p_[i + 1] != ']') {
          out_ += "\\-";
          ++i;
        }
        continue;
      }
      if (p_[i] == '\\' && i + 1 < end) {
        i_ = i;
        in_class_escape(out_);
        i = i_;
        continue;
      }
      if (p_.substr(i).starts_with("[:")) {
        const std::size_t close = p_.find(":]", i + 2);
        if (close != std::string_view::npos && close + 2 <= end) {
          out_ += p_.substr(i, close + 2 - i);
          i = close + 2;
          continue;
        }
      }
      out_ += p_[i++];
    }
    i_ = end;
  }

  // An escape other than a Perl class or a boundary, at p_[i_], inside a class or outside.
  void in_class_escape(std::string& out) {
    const char c = p_[i_ + 1];
    if (c == 'u' || c == 'U') {
      i_ += rewrite_code_point_escape(p_, i_, out);
      return;
    }
    if ((c == 'p' || c == 'P') && i_ + 2 < p_.size() && p_[i_ + 2] == '{') {
      const std::size_t close = p_.find('}', i_ + 3);
      if (close != std::string_view::npos) {
        std::string_view name = p_.substr(i_ + 3, close - i_ - 3);
        const bool negated = !name.empty() && name.front() == '^';
        if (negated) name.remove_prefix(1);
        out += '\\';
        out += c;
        out += '{';
        if (negated) out += '^';
        out += short_property_name(name);
        out += '}';
        i_ = close + 1;
        return;
      }
    }
    out += p_.substr(i_, 2);
    i_ += 2;
  }

  std::string_view p_;
  std::size_t i_ = 0;
  bool edges_;  // the pattern's first and last characters are the match's
  std::string out_;
  std::size_t body_start_ = 0;  // where the match begins in out_, after what a leading \b reads
  std::string trail_;           // what a closing \b reads after the match
  bool spanned_ = false;
  Side previous_ = Side::Unknown;
  bool after_repetition_ = false;
  bool counting_ = false;
  std::vector<std::optional<Side>> branches_;  // per open group: the side its branches so far end with
};

std::string rewrite_for_compiler(std::string_view p) { return CompilerWriter(p).write(); }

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
      // The compiler takes a name twice; a rule reads it as the syntax does, as no expression.
      if (!names_.emplace(name).second) return RulePatternProblem::Syntax;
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
  std::set<std::string, std::less<>> names_;        // the group names met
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
  const re2::StringPiece text(rewritten.data(), rewritten.size());
  const re2::RE2 limited(text, options);
  if (limited.ok()) {
    options.set_max_mem(kMatcherBytes);
    auto compiled = std::make_shared<const re2::RE2>(text, options);
    if (compiled->ok()) return compiled;
  }
  const auto code = limited.error_code();
  const RuleRegexError::Kind kind = code == re2::RE2::ErrorPatternTooLarge || code == re2::RE2::ErrorRepeatSize
                                        ? RuleRegexError::Kind::Size
                                        : RuleRegexError::Kind::Syntax;
  return std::unexpected(RuleRegexError{kind, limited.error()});
}

int rule_match_group(const re2::RE2& compiled) {
  const auto& groups = compiled.NamedCapturingGroups();
  const auto found = groups.find(std::string(kSpanGroup));
  return found == groups.end() ? 0 : found->second;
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
