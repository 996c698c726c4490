#include "core/transforms/text/jwt_decode.h"

#include <optional>
#include <vector>

#include "base/ascii.h"
#include "base/utf8.h"
#include "core/transforms/text/base64_text.h"
#include "core/transforms/text/json_text.h"

namespace qm {
namespace {

constexpr std::string_view kBearer = "bearer ";

std::string_view without_bearer(std::string_view text) {
  text = trim_unicode(text);
  if (starts_with_ascii_ci(text, kBearer)) text = trim_unicode(text.substr(kBearer.size()));
  return text;
}

std::vector<std::string_view> split_at_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// A Base64 part holding a JSON object, minified.
std::optional<std::string> object_part(std::string_view part) {
  auto decoded = base64_decode_text(part);
  if (!decoded) return std::nullopt;
  auto value = json_value_text(*decoded);
  if (!value || !value->starts_with('{')) return std::nullopt;
  return json_minified(*value);
}

}  // namespace

TextResult jwt_decode_text(std::string_view text) {
  auto parts = split_at_dots(without_bearer(text));
  if (parts.size() != 3) return std::unexpected(TransformError::InvalidJwt);
  auto header = object_part(parts[0]);
  auto payload = object_part(parts[1]);
  if (!header || !payload) return std::unexpected(TransformError::InvalidJwt);
  return json_prettified(R"({"header":)" + *header + R"(,"payload":)" + *payload + "}");
}

}  // namespace qm
