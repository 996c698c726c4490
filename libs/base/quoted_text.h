#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

// Messages quote texts that came from outside (a value, a name) at most this long, so a 10 MB
// value gives a short error rather than a 10 MB one.
inline constexpr std::size_t kQuotedBytes = 64;

// How much of a text a message shows: the whole text when it is short, else its first
// kQuotedBytes bytes or fewer, cut at a character boundary.
struct QuotedText {
  std::string_view shown;
  std::size_t size = 0;  // the whole text's length in bytes
  bool cut() const { return shown.size() < size; }
  // What follows the shown text inside the quotes ("…" when cut) and after them (" (N bytes)").
  std::string_view ellipsis() const { return cut() ? "…" : ""; }
  std::string length() const;
};

QuotedText quoted_text(std::string_view text);

// `open`, the shown text, `close` and the length when cut: quote("abc") is "`abc`", a 10 MB name
// "`aaaa…` (10485760 bytes)". Control characters show as escapes (a newline as backslash and "n").
std::string quote(std::string_view text, std::string_view open = "`", std::string_view close = "`");

}  // namespace qm
