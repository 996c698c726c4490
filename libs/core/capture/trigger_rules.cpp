#include "core/capture/trigger_rules.h"

#include "base/utf8.h"
#include "core/transforms/text/letter_case.h"

namespace qm {

namespace {

std::string trigger_char_lower(char32_t c) {
  std::string one;
  append_utf8(one, c);
  return unicode_lower(one);
}

bool trigger_chars_equal(char32_t a, char32_t b, bool ignore_case) {
  if (a == b) return true;
  return ignore_case && trigger_char_lower(a) == trigger_char_lower(b);
}

}  // namespace

bool is_alphanumeric(char32_t c) { return is_word_character(c); }

bool starts_with_alphanumeric(std::string_view text) {
  const std::u32string chars = code_points(text.substr(0, 4));
  return !chars.empty() && is_alphanumeric(chars.front());
}

bool trigger_equals_chars(const TriggerText& trigger, std::u32string_view chars) {
  const std::u32string own = code_points(trigger.text);
  if (own.size() != chars.size()) return false;
  for (std::size_t i = 0; i < own.size(); ++i)
    if (!trigger_chars_equal(own[i], chars[i], trigger.ignore_case)) return false;
  return true;
}

bool trigger_boundary_ok(std::string_view trigger, std::optional<char32_t> before) {
  return !before || !is_alphanumeric(*before) || !starts_with_alphanumeric(trigger);
}

void push_typed_text(TypingBuffer& buffer, std::string_view text, std::size_t keep) {
  buffer.chars += code_points(text);
  if (buffer.chars.size() <= keep) return;
  buffer.chars.erase(0, buffer.chars.size() - keep);
  buffer.lost_start = true;
}

bool buffer_ends_with_trigger(const TypingBuffer& buffer, const TriggerText& trigger) {
  const std::size_t n = code_point_count(trigger.text);
  if (n == 0 || buffer.chars.size() < n) return false;
  const std::u32string_view chars(buffer.chars);
  if (!trigger_equals_chars(trigger, chars.substr(chars.size() - n))) return false;
  if (chars.size() == n) return !buffer.lost_start || !starts_with_alphanumeric(trigger.text);
  return trigger_boundary_ok(trigger.text, chars[chars.size() - n - 1]);
}

std::optional<std::string> whole_buffer_trigger(const TypingBuffer& buffer, std::span<const TriggerText> triggers) {
  if (!buffer.lost_start) return std::nullopt;
  std::optional<std::string> kept;
  for (auto it = triggers.rbegin(); it != triggers.rend(); ++it)
    if (trigger_equals_chars(*it, buffer.chars)) kept = it->text;
  return kept;
}

std::optional<TriggerFind> find_typed_trigger(const TypingBuffer& buffer, std::span<const TriggerText> triggers) {
  const TriggerText* best = nullptr;
  std::size_t best_length = 0;
  for (auto it = triggers.rbegin(); it != triggers.rend(); ++it) {
    if (!buffer_ends_with_trigger(buffer, *it)) continue;
    const std::size_t length = code_point_count(it->text);
    // Walking towards the front, an equal length replaces: the earliest listed wins.
    if (best && length < best_length) continue;
    best = &*it;
    best_length = length;
  }
  if (best) return TriggerFind{best->text, true};
  if (auto whole = whole_buffer_trigger(buffer, triggers)) return TriggerFind{std::move(*whole), false};
  return std::nullopt;
}

}  // namespace qm
