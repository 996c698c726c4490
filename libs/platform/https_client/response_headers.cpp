#include "platform/https_client/response_headers.h"

#include <cstdint>
#include <optional>
#include <string>

#include "base/ascii.h"

namespace qm::platform {

namespace {

std::string_view trim_header_value(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ' || value.back() == '\t'))
    value.remove_suffix(1);
  return value;
}

// A Content-Length the caller may rely on: digits only, within 64 bits; anything else is none.
std::optional<std::uint64_t> decimal_length(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

}  // namespace

void take_response_header(HttpsHead& head, std::string_view line) {
  if (starts_with_ascii_ci(line, "HTTP/")) {
    head = {};
  } else if (starts_with_ascii_ci(line, "location:")) {
    head.location = std::string(trim_header_value(line.substr(9)));
  } else if (starts_with_ascii_ci(line, "content-length:")) {
    head.content_length = decimal_length(trim_header_value(line.substr(15)));
  }
}

}  // namespace qm::platform
