#include "core/transforms/text/word_case.h"

#include <array>
#include <cstdint>

#include "core/transforms/text/code_points.h"
#include "core/transforms/text/letter_case.h"
#include "core/transforms/text/line_model.h"

namespace qm {
namespace {

enum WordFlags : std::uint8_t { kWord = 1, kUpper = 2, kLower = 4 };

constexpr std::array<std::uint8_t, 128> kAsciiFlags = [] {
  std::array<std::uint8_t, 128> flags{};
  for (char c = '0'; c <= '9'; ++c) flags[static_cast<std::size_t>(c)] = kWord;
  for (char c = 'A'; c <= 'Z'; ++c) flags[static_cast<std::size_t>(c)] = kWord | kUpper;
  for (char c = 'a'; c <= 'z'; ++c) flags[static_cast<std::size_t>(c)] = kWord | kLower;
  return flags;
}();

struct WordChar {
  std::size_t at;
  std::size_t length;
  std::uint8_t flags;
};

inline WordChar word_char_at(std::string_view text, std::size_t i) {
  if (i >= text.size()) return {i, 0, 0};
  auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x80) return {i, 1, kAsciiFlags[byte]};
  CodePoint cp = code_point_at(text, i);
  if (!is_word_character(cp.value)) return {i, cp.length, 0};
  auto flags = static_cast<std::uint8_t>(kWord | (is_uppercase(cp.value) ? kUpper : 0) |
                                         (is_lowercase(cp.value) ? kLower : 0));
  return {i, cp.length, flags};
}

// Calls fn(word, ascii) for the words of a text in order; `ascii` tells a word of ASCII only.
template <typename Fn>
void for_each_word(std::string_view text, Fn&& fn) {
  constexpr std::size_t kNoWord = std::string_view::npos;
  std::size_t word_start = kNoWord;
  bool previous_upper = false;
  bool ascii = true;
  auto emit = [&](std::size_t end) { fn(text.substr(word_start, end - word_start), ascii); };
  for (WordChar cur = word_char_at(text, 0); cur.at < text.size();) {
    WordChar next = word_char_at(text, cur.at + cur.length);
    bool upper = cur.flags & kUpper;
    if (!(cur.flags & kWord)) {
      if (word_start != kNoWord) emit(cur.at);
      word_start = kNoWord;
    } else if (word_start == kNoWord) {
      word_start = cur.at;
      ascii = true;
    } else if (upper && (!previous_upper || ((next.flags & kWord) && (next.flags & kLower)))) {
      emit(cur.at);
      word_start = cur.at;
      ascii = true;
    }
    ascii = ascii && cur.length == 1;
    previous_upper = upper;
    cur = next;
  }
  if (word_start != kNoWord) emit(text.size());
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A word of ASCII only, lowercased or capitalised without the Unicode tables.
void append_ascii_word(std::string& out, std::string_view word, bool capitalise) {
  const std::size_t at = out.size();
  out.resize(at + word.size());
  for (std::size_t i = 0; i < word.size(); ++i) out[at + i] = ascii_lower(word[i]);
  if (capitalise) out[at] = ascii_upper(word[0]);
}

void append_piece(std::string& out, std::string_view piece, WordCase word_case) {
  std::size_t index = 0;
  for_each_word(piece, [&](std::string_view word, bool ascii) {
    if (index > 0 && word_case == WordCase::Snake) out += '_';
    if (index > 0 && word_case == WordCase::Kebab) out += '-';
    bool capitalise = word_case == WordCase::Pascal || (word_case == WordCase::Camel && index > 0);
    if (ascii) append_ascii_word(out, word, capitalise);
    else if (capitalise) append_capitalised(out, word);
    else append_lower(out, word);
    ++index;
  });
}

}  // namespace

std::string word_case_text(std::string_view text, WordCase word_case) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t i = find_line_break(text); i != std::string_view::npos; i = find_line_break(text, start)) {
    append_piece(out, text.substr(start, i - start), word_case);
    out += text[i];
    start = i + 1;
  }
  append_piece(out, text.substr(start), word_case);
  return out;
}

}  // namespace qm
