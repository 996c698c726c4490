#include "base/semantic_version.h"

#include <algorithm>
#include <charconv>

namespace qm {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_digit); }

// A number without a leading zero that fits in 64 bits.
std::optional<std::uint64_t> read_number(std::string_view text) {
  if (text.empty() || !all_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Dot-separated identifiers, none empty; pre-release numbers without a leading zero.
std::optional<std::vector<std::string>> read_identifiers(std::string_view text, bool numbers_strict) {
  std::vector<std::string> out;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) return std::nullopt;
    if (numbers_strict && all_digits(part) && part.size() > 1 && part.front() == '0') return std::nullopt;
    out.emplace_back(part);
    if (dot == std::string_view::npos) return out;
    text.remove_prefix(dot + 1);
  }
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_number = all_digits(a);
  const bool b_number = all_digits(b);
  if (a_number && b_number) {
    // Without leading zeros a longer number is the larger; build numbers may have them.
    const std::string_view a_trim = std::string_view(a).substr(std::min(a.find_first_not_of('0'), a.size()));
    const std::string_view b_trim = std::string_view(b).substr(std::min(b.find_first_not_of('0'), b.size()));
    if (a_trim.size() != b_trim.size()) return a_trim.size() <=> b_trim.size();
    if (const auto order = a_trim.compare(b_trim); order != 0) return order <=> 0;
    return std::strong_ordering::equal;
  }
  if (a_number != b_number) return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (const auto order = compare_identifier(a[i], b[i]); order != 0) return order;
  }
  return a.size() <=> b.size();
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  std::string_view core = text;
  std::optional<std::string_view> pre;
  std::optional<std::string_view> build;
  if (const std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
  }
  if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
  }
  std::uint64_t* numbers[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = core.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    const auto number = read_number(core.substr(0, dot));
    if (!number) return std::nullopt;
    *numbers[i] = *number;
    core = i < 2 ? core.substr(dot + 1) : std::string_view();
  }
  if (pre) {
    auto identifiers = read_identifiers(*pre, true);
    if (!identifiers) return std::nullopt;
    version.pre_release = std::move(*identifiers);
  }
  if (build) {
    auto identifiers = read_identifiers(*build, false);
    if (!identifiers) return std::nullopt;
    version.build = std::move(*identifiers);
  }
  return version;
}

std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
  if (const auto order = a.major <=> b.major; order != 0) return order;
  if (const auto order = a.minor <=> b.minor; order != 0) return order;
  if (const auto order = a.patch <=> b.patch; order != 0) return order;
  if (a.pre_release.empty() != b.pre_release.empty())
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (const auto order = compare_lists(a.pre_release, b.pre_release); order != 0) return order;
  return compare_lists(a.build, b.build);
}

bool version_is_newer(std::string_view offered, std::string_view running) {
  const auto release = parse_semantic_version(offered);
  if (!release) return false;
  const auto own = parse_semantic_version(running);
  if (!own) return true;
  return compare_versions(*release, *own) == std::strong_ordering::greater;
}

}  // namespace qm
