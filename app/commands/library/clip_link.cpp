#include "app/commands/library/clip_link.h"

#include "base/ascii.h"
#include "base/utf8.h"

namespace qm::app {

std::optional<std::string> link_of_text(std::string_view text) {
  const std::string_view trimmed = trim_unicode(text);
  const std::string head = ascii_lower(trimmed.substr(0, 8));
  const std::size_t scheme = head.starts_with("https://") ? 8 : head.starts_with("http://") ? 7 : 0;
  if (scheme == 0 || trimmed.size() <= scheme) return std::nullopt;
  if (contains_white_space(trimmed)) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace qm::app
