#include "core/store/library/numbered_placeholders.h"

#include <fmt/format.h>

namespace qm {

std::string numbered_placeholders(std::size_t first, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text += ", ";
    text += fmt::format("?{}", first + i);
  }
  return text;
}

}  // namespace qm
