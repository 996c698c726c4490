#include "core/keys/hotkey_display.h"

#include <array>

namespace qm {

namespace {

struct DisplayName {
  std::string_view piece, german, english;
};

constexpr std::array<DisplayName, 9> kDisplayNames = {{
    {"Ctrl", "Strg", "Ctrl"},
    {"Shift", "Umschalt", "Shift"},
    {"Meta", "Windows", "Win"},
    {"Space", "Leertaste", "Space"},
    {"Home", "Pos1", "Home"},
    {"End", "Ende", "End"},
    {"Delete", "Entf", "Delete"},
    {"PageUp", "Bild\xE2\x86\x91", "PgUp"},
    {"PageDown", "Bild\xE2\x86\x93", "PgDn"},
}};

std::string_view display_piece(std::string_view piece, bool english) {
  for (const auto& name : kDisplayNames)
    if (name.piece == piece) return english ? name.english : name.german;
  return piece;
}

}  // namespace

std::string hotkey_display_text(std::string_view chord, bool english) {
  std::string out;
  out.reserve(chord.size() + 8);
  std::size_t start = 0;
  for (;;) {
    std::size_t plus = chord.find('+', start);
    std::string_view piece = chord.substr(start, plus == std::string_view::npos ? chord.npos : plus - start);
    out += display_piece(piece, english);
    if (plus == std::string_view::npos) break;
    out += '+';
    start = plus + 1;
  }
  return out;
}

}  // namespace qm
