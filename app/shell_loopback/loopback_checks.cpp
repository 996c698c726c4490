#include "app/shell_loopback/loopback_checks.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <openssl/crypto.h>

#include "base/bytes.h"
#include "base/random.h"

namespace qm::app {

namespace {

constexpr std::string_view kBridgePath = "/bridge";

// The value of `key` in a query of "key=value" pairs joined by "&"; values are hexadecimal
// digits and window labels, so no percent-decoding is needed (an encoded one simply fails).
std::optional<std::string_view> query_value(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == key) return pair.substr(eq + 1);
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

bool same_secret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string make_loopback_token() {
  std::array<std::uint8_t, 32> bytes{};
  fill_random(bytes);
  return hex_lower(bytes);
}

bool loopback_host_allowed(std::string_view host_header, std::uint16_t port) {
  return host_header == fmt::format("127.0.0.1:{}", port);
}

bool loopback_origin_allowed(std::string_view origin_header, std::uint16_t port) {
  return origin_header == fmt::format("http://127.0.0.1:{}", port);
}

std::optional<std::string> loopback_bridge_window(std::string_view resource, std::string_view token,
                                                  const std::vector<std::string>& windows) {
  const std::size_t question = resource.find('?');
  if (resource.substr(0, question) != kBridgePath || question == std::string_view::npos) return std::nullopt;
  const std::string_view query = resource.substr(question + 1);
  const auto given = query_value(query, "token");
  const auto window = query_value(query, "window");
  if (!given || !window || token.empty() || !same_secret(*given, token)) return std::nullopt;
  if (std::ranges::find(windows, *window) == windows.end()) return std::nullopt;
  return std::string(*window);
}

}  // namespace qm::app
