#include "core/store/library/numbered_placeholders.h"

#include <fmt/format.h>

namespace qm {

std::string numbered_placeholders(std::size_t first, std::size_t count) {
  if (count == 0) return {};
  std::string text = fmt::format("?{}", first);
  text.reserve(text.size() + (count - 1) * 3);
  for (std::size_t i = 1; i < count; ++i) text += ", ?";
  return text;
}

}  // namespace qm
