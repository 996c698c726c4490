#include "core/keys/dead_key.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <utility>

#include <utf8proc.h>

namespace qm {

namespace {

// Spacing accents and the combining marks they stand for.
constexpr std::array<std::pair<char32_t, char32_t>, 18> kSpacingAccents{{
    {U'\u0027', U'\u0301'}, {U'\u00B4', U'\u0301'}, {U'\u005E', U'\u0302'}, {U'\u02C6', U'\u0302'},
    {U'\u0060', U'\u0300'}, {U'\u007E', U'\u0303'}, {U'\u02DC', U'\u0303'}, {U'\u00A8', U'\u0308'},
    {U'\u00AF', U'\u0304'}, {U'\u02C9', U'\u0304'}, {U'\u00B0', U'\u030A'}, {U'\u02DA', U'\u030A'},
    {U'\u00B8', U'\u0327'}, {U'\u02C7', U'\u030C'}, {U'\u02D8', U'\u0306'}, {U'\u02D9', U'\u0307'},
    {U'\u02DB', U'\u0328'}, {U'\u02DD', U'\u030B'},
}};

// The first character of a text and its length in bytes; none for an empty or broken text.
std::pair<char32_t, std::size_t> dead_key_first(std::string_view text) {
  utf8proc_int32_t cp = -1;
  const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                  static_cast<utf8proc_ssize_t>(text.size()), &cp);
  if (n <= 0 || cp < 0) return {0, 0};
  return {static_cast<char32_t>(cp), static_cast<std::size_t>(n)};
}

bool dead_key_combining(char32_t cp) {
  const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  return category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_MC || category == UTF8PROC_CATEGORY_ME;
}

std::string dead_key_utf8(char32_t cp) {
  std::array<utf8proc_uint8_t, 4> buffer{};
  const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buffer.data());
  return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
}

}  // namespace

std::string compose_dead_key(std::string_view dead, std::string_view next) {
  const auto [accent, accent_length] = dead_key_first(dead);
  if (accent_length == 0 || next.empty()) return std::string(next);
  const std::string accent_text(dead.substr(0, accent_length));
  const auto [base, base_length] = dead_key_first(next);
  // The accent typed again (a layout that gives the accent for its second press) stands alone.
  if (base_length != 0 && base == accent) return std::string(next);
  if (next.front() == ' ') return accent_text;
  char32_t mark = dead_key_combining(accent) ? accent : 0;
  for (auto [spacing, combining] : kSpacingAccents)
    if (spacing == accent && spacing != 0) mark = combining;
  if (mark == 0 || base_length == 0) return accent_text + std::string(next);
  const std::string pair = dead_key_utf8(base) + dead_key_utf8(mark);
  utf8proc_uint8_t* composed = nullptr;
  const auto length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(pair.data()),
                                   static_cast<utf8proc_ssize_t>(pair.size()), &composed,
                                   static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(composed, &std::free);
  if (length <= 0) return accent_text + std::string(next);
  const std::string_view result(reinterpret_cast<const char*>(composed), static_cast<std::size_t>(length));
  const auto [single, single_length] = dead_key_first(result);
  if (single_length != result.size() || dead_key_combining(single)) return accent_text + std::string(next);
  return std::string(result) + std::string(next.substr(base_length));
}

}  // namespace qm
