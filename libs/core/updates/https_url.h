#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace qm {

// An HTTPS address split the way the program's HTTPS client takes it: a bare host name (no user
// information, no port but 443) and a path beginning with "/" (with its query, no fragment).
struct HttpsTarget {
  std::string host;
  std::string path;
  bool operator==(const HttpsTarget&) const = default;
};

// The error for anything else: "the URL {} is not an HTTPS URL" with the address quoted.
std::expected<HttpsTarget, std::string> split_https_url(std::string_view url);

}  // namespace qm
