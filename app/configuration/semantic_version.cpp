#include "app/configuration/semantic_version.h"

#include <charconv>

namespace qm::app {

namespace {

// A numeric part: digits only, no leading zero unless it is "0".
std::optional<std::uint64_t> read_number(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Dot-separated identifiers of ASCII letters, digits and hyphens, none empty.
bool valid_identifiers(std::string_view text) {
  if (text.empty()) return false;
  std::size_t run = 0;
  for (char c : text) {
    if (c == '.') {
      if (run == 0) return false;
      run = 0;
      continue;
    }
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
    ++run;
  }
  return run > 0;
}

}  // namespace

std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text) {
  SemanticVersion v;
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    v.build = std::string(text.substr(plus + 1));
    if (!valid_identifiers(v.build)) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(text.substr(dash + 1));
    if (!valid_identifiers(v.pre)) return std::nullopt;
    text = text.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    if ((i < 2) != (dot != std::string_view::npos)) return std::nullopt;
    auto number = read_number(text.substr(0, dot));
    if (!number) return std::nullopt;
    *parts[i] = *number;
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  }
  return v;
}

}  // namespace qm::app
