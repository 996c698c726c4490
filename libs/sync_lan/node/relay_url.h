#pragma once

// Relay server addresses as the node compares them: one serialisation of a URL, so that a relay a
// device reports matches the configured one however it was spelled.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm::sync_lan {

// The URL's serialisation by the WHATWG URL Standard when `text` parses as an "https" URL: scheme
// and host in lower case (a non-ASCII host in its Punycode form), the default port 443 left out,
// an empty path as "/", dot segments resolved. None for another scheme or a text that does not
// parse (a zone id in an IPv6 host among them).
std::optional<std::string> normalize_https_url(std::string_view text);

// `text` normalised when that equals the normalised default relay or one of `configured`; else
// none, also when `text` does not parse.
std::optional<std::string> allowed_relay_url(std::string_view text, std::string_view default_relay,
                                             std::span<const std::string> configured);

}  // namespace qm::sync_lan
