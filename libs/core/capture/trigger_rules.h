#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm {

// A typed trigger as the typing watch compares it: its text and whether letter case counts.
struct TriggerText {
  std::string text;
  bool ignore_case = false;
  friend bool operator==(const TriggerText&, const TriggerText&) = default;
};

// The characters typed lately in the foreground window, oldest first. `lost_start`: characters
// were dropped at the front (or the watch lost track of the field), so the character before the
// oldest one is unknown.
struct TypingBuffer {
  std::u32string chars;
  bool lost_start = false;
};

// An ASCII letter or digit, or at U+0080 and above a character with the property Alphabetic or
// of the general category Nd, Nl or No.
bool is_alphanumeric(char32_t c);
// False for an empty text.
bool starts_with_alphanumeric(std::string_view text);

// Exactly as many characters, pairwise equal; with `ignore_case` two characters are also equal
// when their full lower-case mappings are.
bool trigger_equals_chars(const TriggerText& trigger, std::u32string_view chars);

// False only when `before` is given and both it and the trigger's first character are
// alphanumeric: the trigger would be glued to the end of a word.
bool trigger_boundary_ok(std::string_view trigger, std::optional<char32_t> before);

// Appends the text's characters; beyond `keep` characters only the last `keep` stay (none when it
// is 0) and `lost_start` is set.
void push_typed_text(TypingBuffer& buffer, std::string_view text, std::size_t keep);

// The buffer ends with the trigger, and the trigger stands at a word boundary (a buffer that
// holds exactly the trigger and lost its start does not know its boundary).
bool buffer_ends_with_trigger(const TypingBuffer& buffer, const TriggerText& trigger);

// For a buffer that lost its start: the earliest trigger of the list that equals the whole
// buffer, its boundary left for the caller to check against the field's own text.
std::optional<std::string> whole_buffer_trigger(const TypingBuffer& buffer, std::span<const TriggerText> triggers);

// What the typing watch finds after each typed text: the longest trigger that ends the buffer
// (the earliest listed among equal lengths), found exactly; else, not exact, the whole-buffer
// trigger of a buffer that lost its start.
struct TriggerFind {
  std::string text;
  bool exact = false;
  friend bool operator==(const TriggerFind&, const TriggerFind&) = default;
};
std::optional<TriggerFind> find_typed_trigger(const TypingBuffer& buffer, std::span<const TriggerText> triggers);

}  // namespace qm
