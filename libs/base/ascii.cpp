#include "base/ascii.h"

namespace qm {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool equals_ascii_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool starts_with_ascii_ci(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ascii_ci(text.substr(0, prefix.size()), prefix);
}

bool ends_with_ascii_ci(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         equals_ascii_ci(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace qm
