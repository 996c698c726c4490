#include "core/updates/https_url.h"

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/quoted_text.h"

namespace qm {

namespace {

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool is_visible_ascii(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7f) return false;
  }
  return true;
}

}  // namespace

std::expected<HttpsTarget, std::string> split_https_url(std::string_view url) {
  auto refused = [&] { return std::unexpected(fmt::format("the URL {} is not an HTTPS URL", quote(url, "\"", "\""))); };
  constexpr std::string_view kScheme = "https://";
  if (!starts_with_ascii_ci(url, kScheme) || !is_visible_ascii(url)) return refused();
  std::string_view rest = url.substr(kScheme.size());
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  const std::size_t slash = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, slash);
  std::string path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (path.front() == '?') path.insert(path.begin(), '/');
  if (authority.ends_with(":443")) authority.remove_suffix(4);
  if (authority.empty() || authority.front() == '.' || authority.front() == '-') return refused();
  for (char c : authority) {
    if (!is_host_char(c)) return refused();
  }
  return HttpsTarget{ascii_lower(authority), std::move(path)};
}

}  // namespace qm
