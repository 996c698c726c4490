#include "app/commands/diagnostics/single_line_text.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/utf8.h"
#include "core/store/clips/truncate_with_ellipsis.h"

namespace qm::app {
namespace {

constexpr std::size_t kMaxCharacters = 200;

// Below U+0020 and U+007F to U+009F; the latter are the two bytes C2 80 to C2 9F.
std::string controls_to_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) {
      out += ' ';
    } else if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      out += ' ';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string single_line_text(std::string_view text) {
  const std::string spaced = controls_to_spaces(utf8_lossy(text));
  return truncate_with_ellipsis(fmt::format("{}", fmt::join(split_unicode_whitespace(spaced), " ")), kMaxCharacters);
}

}  // namespace qm::app
