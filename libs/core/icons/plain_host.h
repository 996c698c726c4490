#pragma once

#include <string_view>

namespace qm {

// The longest host name a website symbol is kept for.
inline constexpr std::size_t kPlainHostMaxBytes = 253;

// True for a lower-case DNS host name: 1 to 253 bytes of a-z, 0-9, "-" and ".", at least one
// ".", not beginning with "-" or ".", and not made of digits and dots alone. Upper case, ports,
// underscores and IP addresses are refused, so such a host is never looked up or fetched.
bool is_plain_host(std::string_view host);

}  // namespace qm
