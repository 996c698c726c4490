#include "core/common/utf8.h"

#include <cstdlib>

#include <fmt/format.h>
#include <utf8proc.h>

namespace qm {

namespace {

// Length of the valid sequence at `i`, 0 with `bad_len` set when invalid (bad_len 0: incomplete).
std::size_t valid_sequence(std::string_view s, std::size_t i, std::size_t& bad_len) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) need = 2;
  else if (b0 == 0xE0) { need = 3; lo = 0xA0; }
  else if (b0 >= 0xE1 && b0 <= 0xEC) need = 3;
  else if (b0 == 0xED) { need = 3; hi = 0x9F; }
  else if (b0 >= 0xEE && b0 <= 0xEF) need = 3;
  else if (b0 == 0xF0) { need = 4; lo = 0x90; }
  else if (b0 >= 0xF1 && b0 <= 0xF3) need = 4;
  else if (b0 == 0xF4) { need = 4; hi = 0x8F; }
  else { bad_len = 1; return 0; }
  for (std::size_t k = 1; k < need; ++k) {
    if (i + k >= s.size()) { bad_len = 0; return 0; }
    unsigned char b = byte(i + k);
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (b < l || b > h) { bad_len = k; return 0; }
  }
  return need;
}

}  // namespace

std::optional<std::string> utf8_error(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t bad = 0;
    std::size_t n = valid_sequence(bytes, i, bad);
    if (n == 0) {
      if (bad == 0) return fmt::format("incomplete utf-8 byte sequence from index {}", i);
      return fmt::format("invalid utf-8 sequence of {} bytes from index {}", bad, i);
    }
    i += n;
  }
  return std::nullopt;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t bad = 0;
    std::size_t n = valid_sequence(bytes, i, bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      i += bad == 0 ? bytes.size() - i : bad;
      continue;
    }
    out.append(bytes.substr(i, n));
    i += n;
  }
  return out;
}

namespace {
std::string map_with(std::string_view text, int options) {
  std::string valid = utf8_error(text) ? utf8_lossy(text) : std::string(text);
  utf8proc_uint8_t* out = nullptr;
  auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()),
                        static_cast<utf8proc_ssize_t>(valid.size()), &out,
                        static_cast<utf8proc_option_t>(options));
  if (n < 0) return valid;
  std::string result(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
  std::free(out);
  return result;
}
}  // namespace

std::string nfc(std::string_view text) {
  bool ascii = true;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) { ascii = false; break; }
  if (ascii) return std::string(text);
  return map_with(text, UTF8PROC_STABLE | UTF8PROC_COMPOSE);
}

std::string unicode_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    utf8proc_int32_t cp;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                              static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
    if (n <= 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    i += static_cast<std::size_t>(n);
    // U+0130 lower-cases to "i" followed by U+0307 under full case mapping.
    if (cp == 0x130) { out += "i\xCC\x87"; continue; }
    utf8proc_uint8_t buf[4];
    auto m = utf8proc_encode_char(utf8proc_tolower(cp), buf);
    out.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(m));
  }
  return out;
}

std::size_t code_point_count(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

bool is_unicode_space(char32_t cp) {
  if (cp == 0x20 || (cp >= 0x09 && cp <= 0x0D) || cp == 0x85) return true;
  auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
}

std::string_view trim_unicode(std::string_view text) {
  auto is_space_at = [&](std::size_t i, std::size_t& len) {
    utf8proc_int32_t cp;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                              static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
    if (n <= 0) return false;
    len = static_cast<std::size_t>(n);
    return is_unicode_space(static_cast<char32_t>(cp));
  };
  std::size_t start = 0;
  std::size_t len = 0;
  while (start < text.size() && is_space_at(start, len)) start += len;
  std::size_t end = text.size();
  while (end > start) {
    std::size_t back = end - 1;
    while (back > start && (static_cast<unsigned char>(text[back]) & 0xC0) == 0x80) --back;
    if (!is_space_at(back, len) || back + len != end) break;
    end = back;
  }
  return text.substr(start, end - start);
}

}  // namespace qm
