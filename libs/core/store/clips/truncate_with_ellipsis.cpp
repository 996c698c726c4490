#include "core/store/clips/truncate_with_ellipsis.h"

namespace qm {

std::string truncate_with_ellipsis(std::string_view text, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (count == n) return std::string(text.substr(0, i)) + "\u2026";
    ++count;
  }
  return std::string(text);
}

}  // namespace qm
