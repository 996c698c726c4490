#include "os/simulated/shell_link_file.h"

#include <charconv>
#include <set>

#include <fmt/format.h>

#include "base/utf8.h"

namespace qm::os {

namespace {

constexpr std::string_view kHeader = "QLNK 1";

std::optional<int> parse_index(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Values are single lines: a line break in one would start a new key.
std::string one_line(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

}  // namespace

std::optional<ShellLinkFile> parse_shell_link_file(ByteView bytes) {
  if (bytes.size() > kMaxShellLinkFileSize) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (utf8_error(text) || text.find('\0') != std::string_view::npos) return std::nullopt;
  std::set<std::string_view> seen;
  ShellLinkFile link;
  bool header = false;
  std::size_t at = 0;
  while (at < text.size()) {
    auto end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!header) {
      if (line != kHeader) return std::nullopt;
      header = true;
      continue;
    }
    if (line.empty()) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    if (!seen.insert(key).second) return std::nullopt;
    if (key == "target") link.target = value;
    else if (key == "arguments") link.arguments = value;
    else if (key == "description") link.description = value;
    else if (key == "icon") {
      const auto comma = value.rfind(',');
      if (comma == std::string_view::npos) return std::nullopt;
      auto index = parse_index(value.substr(comma + 1));
      if (!index) return std::nullopt;
      link.icon_file = value.substr(0, comma);
      link.icon_index = *index;
    }
  }
  if (!header) return std::nullopt;
  return link;
}

std::string write_shell_link_file(const ShellLinkFile& link) {
  return fmt::format("{}\ntarget={}\narguments={}\nicon={},{}\ndescription={}\n", kHeader, one_line(link.target),
                     one_line(link.arguments), one_line(link.icon_file), link.icon_index, one_line(link.description));
}

}  // namespace qm::os
