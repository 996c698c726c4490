#include "sync_lan/node/relay_url.h"

#include <curl/curl.h>
#include <idn2.h>

#include <algorithm>
#include <memory>

namespace qm::sync_lan {

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, TextDeleter>;

// One part of a parsed URL; none when the URL has no such part.
std::optional<std::string> part_of(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, flags) != CURLUE_OK || raw == nullptr) return std::nullopt;
  CurlText owned(raw);
  return std::string(owned.get());
}

// The URL Standard strips leading and trailing C0 controls and spaces and drops every tab and
// newline before it parses; curl refuses them instead.
std::string without_ignored_characters(std::string_view text) {
  auto ignored_edge = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && ignored_edge(text.front())) text.remove_prefix(1);
  while (!text.empty() && ignored_edge(text.back())) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  return out;
}

// The host as the URL Standard serialises a domain: ASCII lower case, a non-ASCII name through
// UTS #46 to Punycode. An IPv6 host keeps its brackets; a zone id is not a valid host.
std::optional<std::string> serialized_host(std::string host) {
  if (host.empty()) return std::nullopt;
  if (host.front() == '[') {
    if (host.find('%') != std::string::npos) return std::nullopt;
    std::ranges::transform(host, host.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return host;
  }
  const bool ascii = std::ranges::all_of(host, [](unsigned char c) { return c < 0x80; });
  if (ascii) {
    std::ranges::transform(host, host.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // An ASCII name is kept as it is, but a Punycode label must decode, as the standard checks.
    const bool punycode = host.starts_with("xn--") || host.find(".xn--") != std::string::npos;
    if (!punycode) return host;
  }
  char* converted = nullptr;
  if (idn2_to_ascii_8z(host.c_str(), &converted, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL) != IDN2_OK) return std::nullopt;
  std::string out(converted);
  idn2_free(converted);
  return out;
}

}  // namespace

std::optional<std::string> normalize_https_url(std::string_view text) {
  const std::string cleaned = without_ignored_characters(text);
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return std::nullopt;
  if (curl_url_set(url.get(), CURLUPART_URL, cleaned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
  auto scheme = part_of(url.get(), CURLUPART_SCHEME);
  if (!scheme || *scheme != "https") return std::nullopt;
  // The URL Standard has no zone ids in IPv6 hosts.
  if (part_of(url.get(), CURLUPART_ZONEID)) return std::nullopt;
  auto raw_host = part_of(url.get(), CURLUPART_HOST);
  if (!raw_host) return std::nullopt;
  auto host = serialized_host(std::move(*raw_host));
  if (!host) return std::nullopt;

  std::string out = "https://";
  if (auto user = part_of(url.get(), CURLUPART_USER)) {
    out += *user;
    if (auto password = part_of(url.get(), CURLUPART_PASSWORD); password && !password->empty()) out += ":" + *password;
    out += "@";
  }
  out += *host;
  if (auto port = part_of(url.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT)) out += ":" + *port;
  out += part_of(url.get(), CURLUPART_PATH).value_or("/");
  if (auto query = part_of(url.get(), CURLUPART_QUERY)) out += "?" + *query;
  if (auto fragment = part_of(url.get(), CURLUPART_FRAGMENT)) out += "#" + *fragment;
  return out;
}

std::optional<std::string> allowed_relay_url(std::string_view text, std::string_view default_relay,
                                             std::span<const std::string> configured) {
  auto normalized = normalize_https_url(text);
  if (!normalized) return std::nullopt;
  if (normalize_https_url(default_relay) == normalized) return normalized;
  for (const auto& relay : configured)
    if (normalize_https_url(relay) == normalized) return normalized;
  return std::nullopt;
}

}  // namespace qm::sync_lan
