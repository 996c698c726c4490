#include "base/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fmt/format.h>
#include <utf8proc.h>

#include "base/ascii.h"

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

// True when the eight bytes at `i` are all ASCII.
bool ascii_word_at(std::string_view s, std::size_t i) {
  std::uint64_t word;
  std::memcpy(&word, s.data() + i, sizeof word);
  return (word & 0x8080808080808080u) == 0;
}

// True when every byte is ASCII: such a text is valid UTF-8 and its letters map as ASCII's do.
bool all_ascii(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8)
    if (!ascii_word_at(s, i)) return false;
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  return true;
}

}  // namespace

std::optional<std::string> utf8_error(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (i + 8 <= bytes.size() && ascii_word_at(bytes, i)) {
      i += 8;
      continue;
    }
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

std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  // Back over continuation bytes: a character has at most three, so bytes that are not UTF-8
  // are cut where they stand rather than back to the start.
  for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back) --end;
  return text.substr(0, end);
}

std::string utf8_lossy(std::string_view bytes) {
  // Names, keys and paths are mostly ASCII: nothing to replace there.
  if (all_ascii(bytes)) return std::string(bytes);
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

// Lead bytes up to 0xCB. No code point below U+0300 changes under form C and none composes with
// its neighbour (every character that can combine is U+0300 or above).
bool composed_below_combining_marks(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) continue;
    if (byte < 0xC2 || byte > 0xCB || i + 1 == text.size()) return false;
    auto next = static_cast<unsigned char>(text[++i]);
    if ((next & 0xC0) != 0x80) return false;
  }
  return true;
}

std::string nfc(std::string_view text) {
  if (composed_below_combining_marks(text)) return std::string(text);
  return map_with(text, UTF8PROC_STABLE | UTF8PROC_COMPOSE);
}

namespace {

// One decoded code point of a text; -1 marks a byte that is no valid sequence.
std::vector<utf8proc_int32_t> decode_points(std::string_view text) {
  std::vector<utf8proc_int32_t> points;
  points.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    utf8proc_int32_t cp;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                              static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
    if (n <= 0) {
      points.push_back(-1);
      ++i;
      continue;
    }
    points.push_back(cp);
    i += static_cast<std::size_t>(n);
  }
  return points;
}

// Unicode's Case_Ignorable: marks, format characters, modifiers and the in-word punctuation.
bool case_ignorable(utf8proc_int32_t cp) {
  switch (cp) {
    case 0x27: case 0x2E: case 0x3A: case 0xB7: case 0x387: case 0x55F: case 0x5F4:
    case 0x2018: case 0x2019: case 0x2024: case 0x2027: case 0xFE13: case 0xFE52:
    case 0xFE55: case 0xFF07: case 0xFF0E: case 0xFF1A:
      return true;
    default:
      break;
  }
  auto cat = utf8proc_category(cp);
  return cat == UTF8PROC_CATEGORY_MN || cat == UTF8PROC_CATEGORY_ME || cat == UTF8PROC_CATEGORY_CF ||
         cat == UTF8PROC_CATEGORY_LM || cat == UTF8PROC_CATEGORY_SK;
}

// Unicode's Cased: letters with case, and the other characters that have a case mapping.
bool cased(utf8proc_int32_t cp) {
  auto cat = utf8proc_category(cp);
  if (cat == UTF8PROC_CATEGORY_LU || cat == UTF8PROC_CATEGORY_LL || cat == UTF8PROC_CATEGORY_LT) return true;
  return utf8proc_tolower(cp) != cp || utf8proc_toupper(cp) != cp;
}

// Skipping case-ignorable points from `from` in steps of `step`, the next point is cased.
bool cased_after_ignorable(const std::vector<utf8proc_int32_t>& points, std::ptrdiff_t from,
                           std::ptrdiff_t step) {
  for (auto k = from; k >= 0 && k < static_cast<std::ptrdiff_t>(points.size()); k += step) {
    auto cp = points[static_cast<std::size_t>(k)];
    if (cp < 0) return false;
    if (case_ignorable(cp)) continue;
    return cased(cp);
  }
  return false;
}

void append_point(std::string& out, utf8proc_int32_t cp) {
  utf8proc_uint8_t buf[4];
  auto m = utf8proc_encode_char(cp, buf);
  out.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(m));
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  // ASCII letters have no special mappings: the full mapping of an ASCII text is ASCII's own.
  if (all_ascii(text)) return ascii_lower(text);
  auto points = decode_points(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    auto cp = points[i];
    if (cp < 0) {
      out += "\xEF\xBF\xBD";
      continue;
    }
    // U+0130 lower-cases to "i" followed by U+0307 under full case mapping.
    if (cp == 0x130) {
      out += "i\xCC\x87";
      continue;
    }
    // A capital sigma that ends a word becomes the final small sigma.
    if (cp == 0x3A3) {
      auto at = static_cast<std::ptrdiff_t>(i);
      bool final = cased_after_ignorable(points, at - 1, -1) && !cased_after_ignorable(points, at + 1, 1);
      append_point(out, final ? 0x3C2 : 0x3C3);
      continue;
    }
    append_point(out, utf8proc_tolower(cp));
  }
  return out;
}

std::u32string code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (utf8proc_int32_t cp : decode_points(text)) out.push_back(cp < 0 ? U'\uFFFD' : static_cast<char32_t>(cp));
  return out;
}

std::size_t code_point_count(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

bool is_white_space(char32_t cp) {
  if (cp == 0x20 || (cp >= 0x09 && cp <= 0x0D) || cp == 0x85) return true;
  auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
}

bool contains_white_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    utf8proc_int32_t cp;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                              static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
    if (n <= 0) {
      ++i;
      continue;
    }
    if (is_white_space(static_cast<char32_t>(cp))) return true;
    i += static_cast<std::size_t>(n);
  }
  return false;
}

namespace {

// Length of the Unicode white space character at `i`, 0 when there is none.
std::size_t white_space_at(std::string_view text, std::size_t i) {
  utf8proc_int32_t cp;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                            static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
  if (n <= 0 || !is_white_space(static_cast<char32_t>(cp))) return 0;
  return static_cast<std::size_t>(n);
}

// Length of the (valid or invalid) sequence at `i`.
std::size_t sequence_at(std::string_view text, std::size_t i) {
  std::size_t n = 1;
  while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80 && n < 4) ++n;
  return n;
}

}  // namespace

std::string_view trim_unicode(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t len = white_space_at(text, start);
    if (len == 0) break;
    start += len;
  }
  std::size_t end = text.size();
  while (end > start) {
    std::size_t back = end - 1;
    while (back > start && (static_cast<unsigned char>(text[back]) & 0xC0) == 0x80) --back;
    std::size_t len = white_space_at(text, back);
    if (len == 0 || back + len != end) break;
    end = back;
  }
  return text.substr(start, end - start);
}

std::vector<std::string_view> split_unicode_whitespace(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0, word = std::string_view::npos;
  while (i < text.size()) {
    std::size_t space = white_space_at(text, i);
    if (space == 0) {
      if (word == std::string_view::npos) word = i;
      i += sequence_at(text, i);
      continue;
    }
    if (word != std::string_view::npos) words.push_back(text.substr(word, i - word));
    word = std::string_view::npos;
    i += space;
  }
  if (word != std::string_view::npos) words.push_back(text.substr(word));
  return words;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace qm
