#include "core/store/library/clean_name.h"

#include "base/utf8.h"

namespace qm {

std::string_view first_code_points(std::string_view text, std::size_t max_chars) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen == max_chars) return text.substr(0, i);
    ++seen;
  }
  return text;
}

std::optional<std::string> clean_name(std::string_view text, std::size_t max_chars) {
  std::string valid = utf8_error(text) ? utf8_lossy(text) : std::string(text);
  auto cut = trim_unicode(first_code_points(trim_unicode(valid), max_chars));
  if (cut.empty()) return std::nullopt;
  return std::string(cut);
}

}  // namespace qm
