#include "core/assignments/key_text.h"

#include "base/ascii.h"
#include "base/utf8.h"

namespace qm {
namespace {

// The byte length of the first `limit` code points.
std::size_t prefix_of_code_points(std::string_view text, std::size_t limit) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen == limit) return i;
    ++seen;
  }
  return text.size();
}

}  // namespace

std::string key_lower(std::string_view text) { return unicode_lower(trim_unicode(text)); }

std::optional<std::string> fold_key_text(std::string_view text) {
  std::string_view trimmed = trim_unicode(text);
  trimmed = trim_unicode(trimmed.substr(0, prefix_of_code_points(trimmed, kKeyTextLimit)));
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::string strip_exe_suffix(std::string text) {
  std::string_view trimmed = trim_unicode(text);
  if (trimmed.empty()) return text;
  if (ends_with_ascii_ci(trimmed, ".exe")) {
    if (trimmed.size() == 4) return text;
    trimmed.remove_suffix(4);
  }
  return std::string(trimmed);
}

bool app_name_is_opaque(std::string_view name) {
  std::string_view trimmed = trim_unicode(name);
  if (trimmed.size() < 4) return false;
  if (ends_with_ascii_ci(trimmed, ".exe")) {
    if (trimmed.size() == 4) return false;
    trimmed.remove_suffix(4);
  }
  return equals_ascii_ci(trimmed, "unknown") || equals_ascii_ci(trimmed, "ApplicationFrameHost");
}

std::string to_hex(ByteView bytes, std::size_t n) {
  return hex_lower(bytes.first(n < bytes.size() ? n : bytes.size()));
}

}  // namespace qm
