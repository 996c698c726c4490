#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::platform {

struct IconUrl {
  std::string host;
  std::string path;  // from "/", query kept, fragment cut
  bool operator==(const IconUrl&) const = default;
};

// The longest path fetched.
inline constexpr std::size_t kIconPathMaxBytes = 1'024;

// Turns an icon link's reference or a redirect's Location into a host and a path on the website
// `site_host`, or refuses it: only "https://" on port 443 and paths from "/" on `base_host`;
// only the website (without "www.") and its subdomains, where the site name is not a public
// suffix (else only `site_host` itself); no whitespace or control characters, at most 1,024 bytes.
std::optional<IconUrl> resolve_icon_url(std::string_view site_host, std::string_view base_host,
                                        std::string_view reference);

// Whether `name` is a public suffix, one under which others register their own sites ("co.uk",
// "github.io").
bool is_public_suffix(std::string_view name);

}  // namespace qm::platform
