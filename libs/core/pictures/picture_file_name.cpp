#include "core/pictures/picture_file_name.h"

#include <fmt/format.h>

#include "base/utf8.h"

namespace qm {

namespace {

constexpr std::size_t kStemCharacters = 80;

bool unfit_for_file_name(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  return std::u32string_view(U"\"*/:<>?\\|").find(c) != std::u32string_view::npos;
}

}  // namespace

std::string picture_file_name(std::optional<std::string_view> stem, const LocalMinute& time, bool english) {
  if (stem && !stem->empty()) {
    std::u32string characters = code_points(*stem);
    if (characters.size() > kStemCharacters) characters.resize(kStemCharacters);
    for (char32_t& c : characters)
      if (unfit_for_file_name(c)) c = U'_';
    while (!characters.empty() && (characters.back() == U'.' || characters.back() == U' ')) characters.pop_back();
    if (!characters.empty()) {
      std::string name;
      for (char32_t c : characters) append_utf8(name, c);
      return name;
    }
  }
  return fmt::format("{} {:04}-{:02}-{:02} {:02}-{:02}", english ? "Picture" : "Bild", time.year, time.month, time.day,
                     time.hour, time.minute);
}

}  // namespace qm
