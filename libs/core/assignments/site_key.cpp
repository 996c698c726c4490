#include "core/assignments/site_key.h"

#include "base/ascii.h"
#include "base/utf8.h"

namespace qm {
namespace {

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

}  // namespace

std::optional<std::string> host_of_url(std::string_view address) {
  std::string lowered = ascii_lower(address);
  std::string_view rest = lowered;
  if (rest.starts_with("https://")) {
    rest.remove_prefix(8);
  } else if (rest.starts_with("http://")) {
    rest.remove_prefix(7);
  } else {
    return std::nullopt;
  }
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (rest.starts_with('[')) {
    rest.remove_prefix(1);
    rest = rest.substr(0, rest.find(']'));
  } else {
    rest = rest.substr(0, rest.find(':'));
  }
  while (rest.ends_with('.')) rest.remove_suffix(1);
  if (rest.empty()) return std::nullopt;
  if (rest.starts_with("www.")) {
    if (rest.size() == 4) return std::nullopt;
    rest.remove_prefix(4);
  }
  for (char c : rest) {
    if (!is_host_char(c)) return std::nullopt;
  }
  return std::string(rest);
}

std::optional<std::string> normalize_site_key(std::string_view text) {
  std::string_view trimmed = trim_unicode(text);
  if (trimmed.empty() || contains_white_space(trimmed)) return std::nullopt;
  std::string address(trimmed);
  if (address.find("://") == std::string::npos) address.insert(0, "https://");
  auto host = host_of_url(address);
  if (!host) return std::nullopt;
  std::string_view key = *host;
  while (key.starts_with("www.") && key.size() > 4) key.remove_prefix(4);
  if (key.size() > kSiteKeyLimit) return std::nullopt;
  return std::string(key);
}

}  // namespace qm
