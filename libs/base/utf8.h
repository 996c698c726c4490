#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// None when the bytes are valid UTF-8; otherwise the decoder's message, which names the index of
// the first bad byte ("invalid utf-8 sequence of 1 bytes from index 3",
// "incomplete utf-8 byte sequence from index 5").
std::optional<std::string> utf8_error(std::string_view bytes);

// Replaces every invalid sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The longest start of `text` of at most `bytes` bytes that splits no character of it (bytes that
// are not UTF-8 are cut where they stand).
std::string_view utf8_prefix(std::string_view text, std::size_t bytes);

// Appends the UTF-8 bytes of one code point.
void append_utf8(std::string& out, char32_t cp);

// Unicode normalisation form C. Invalid UTF-8 is repaired with U+FFFD first.
std::string nfc(std::string_view text);
// True for well-formed UTF-8 made only of code points below U+0300: such a text is its own form C,
// so callers holding it can skip `nfc` and its copy.
bool composed_below_combining_marks(std::string_view text);

// Full Unicode lower-casing: the per-code-point mappings, U+0130 to "i" and U+0307, and a
// capital sigma at the end of a word to the final small sigma.
std::string unicode_lower(std::string_view text);

// The text's code points; every invalid sequence becomes U+FFFD.
std::u32string code_points(std::string_view text);

// Number of code points (the text must be valid UTF-8).
std::size_t code_point_count(std::string_view text);

// The Unicode White_Space property.
bool is_white_space(char32_t cp);
// True when any character of the text has the White_Space property.
bool contains_white_space(std::string_view text);

// Trims Unicode white space at both ends.
std::string_view trim_unicode(std::string_view text);

// The pieces between runs of Unicode white space; none for a text of white space only.
std::vector<std::string_view> split_unicode_whitespace(std::string_view text);

}  // namespace qm
