#include "base/quoted_text.h"

#include <fmt/format.h>

#include "base/utf8.h"

namespace qm {

std::string QuotedText::length() const { return cut() ? fmt::format(" ({} bytes)", size) : std::string(); }

QuotedText quoted_text(std::string_view text) {
  if (text.size() <= kQuotedBytes) return {text, text.size()};
  return {utf8_prefix(text, kQuotedBytes), text.size()};
}

std::string quote(std::string_view text, std::string_view open, std::string_view close) {
  const QuotedText q = quoted_text(text);
  // Control characters as escapes: an outside text must not end a log line, start a forged one
  // or carry a NUL into it. Backslashes stay as they are, so paths read as they are written.
  std::string shown;
  shown.reserve(q.shown.size());
  for (const char ch : q.shown) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n') shown += "\\n";
    else if (c == '\r') shown += "\\r";
    else if (c == '\t') shown += "\\t";
    else if (c < 0x20 || c == 0x7f) shown += fmt::format("\\u{{{:x}}}", c);
    else shown.push_back(ch);
  }
  return fmt::format("{}{}{}{}{}", open, shown, q.ellipsis(), close, q.length());
}

}  // namespace qm
