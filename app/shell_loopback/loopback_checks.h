#pragma once

// Also included by the server's C++17 source: nothing newer than C++17 here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::app {

// A per-run secret of 256 bits as 64 lowercase hexadecimal digits.
std::string make_loopback_token();

// Only requests addressed to the loopback address and our port are served: a page of any other
// name that resolves here (DNS rebinding) is refused.
bool loopback_host_allowed(std::string_view host_header, std::uint16_t port);

// Only the pages this server served may open the bridge.
bool loopback_origin_allowed(std::string_view origin_header, std::uint16_t port);

// The window a bridge request ("/bridge?window=popup&token=...") is for, when its token is the
// run's token (compared in constant time) and its window one of `windows`; none otherwise.
std::optional<std::string> loopback_bridge_window(std::string_view resource, std::string_view token,
                                                  const std::vector<std::string>& windows);

}  // namespace qm::app
