#include "core/store/clean_name.h"

#include "core/common/utf8.h"

namespace qm {

namespace {

// Byte length of the first `n` code points of valid UTF-8 text.
std::size_t prefix_bytes(std::string_view text, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < n; ++count) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return at;
}

}  // namespace

std::optional<std::string> clean_name(std::string_view text, std::size_t max_chars) {
  std::string valid = utf8_lossy(text);
  std::string_view trimmed = trim_unicode(valid);
  std::string_view cut = trim_unicode(trimmed.substr(0, prefix_bytes(trimmed, max_chars)));
  if (cut.empty()) return std::nullopt;
  return std::string(cut);
}

}  // namespace qm
