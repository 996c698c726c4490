#include "core/placeholders/placeholder_scan.h"

namespace qm {

namespace {

constexpr std::size_t kMaxContentChars = 80;

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The index of the "}" closing a token content that starts at `start`, or nothing when a "{", a
// line break or the end of the text comes first, or the content would pass 80 characters.
std::optional<std::size_t> content_end(std::string_view text, std::size_t start) {
  std::size_t chars = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    char c = text[i];
    if (c == '}') return i;
    if (c == '{' || c == '\r' || c == '\n') return std::nullopt;
    if (!is_continuation_byte(c) && ++chars > kMaxContentChars) return std::nullopt;
  }
  return std::nullopt;
}

// The token whose content starts at `start` (just after its "{"), when its name is in the table.
std::optional<PlaceholderToken> token_at(std::string_view text, std::size_t start) {
  auto close = content_end(text, start);
  if (!close) return std::nullopt;
  std::string_view content = text.substr(start, *close - start);
  std::size_t colon = content.find(':');
  std::string_view name_text = content.substr(0, colon);
  auto name = placeholder_kind(name_text);
  if (!name) return std::nullopt;
  PlaceholderToken token{text.substr(start - 1, *close - start + 2), *name, std::nullopt};
  if (colon != std::string_view::npos) token.format = content.substr(colon + 1);
  return token;
}

// True when the "{" at `brace` opens an escaped placeholder "{{Name...}}"; `after` is set past it.
bool escaped_at(std::string_view text, std::size_t brace, std::size_t& after) {
  if (brace + 1 >= text.size() || text[brace + 1] != '{') return false;
  auto token = token_at(text, brace + 2);
  if (!token) return false;
  std::size_t close = brace + token->written.size();  // the inner token starts at brace + 1
  if (close + 1 >= text.size() || text[close + 1] != '}') return false;
  after = close + 2;
  return true;
}

}  // namespace

std::optional<PlaceholderScanner::Piece> PlaceholderScanner::next() {
  if (done_) return std::nullopt;
  while (true) {
    std::size_t brace = text_.find('{', pos_);
    if (brace == std::string_view::npos) {
      done_ = true;
      return Piece{text_.substr(literal_start_), std::nullopt};
    }
    std::size_t after = 0;
    if (escaped_at(text_, brace, after)) {
      pos_ = after;
      continue;
    }
    auto token = token_at(text_, brace + 1);
    if (!token) {
      pos_ = brace + 1;  // the rest of the would-be token is ordinary text
      continue;
    }
    Piece piece{text_.substr(literal_start_, brace - literal_start_), token};
    pos_ = brace + token->written.size();
    literal_start_ = pos_;
    return piece;
  }
}

}  // namespace qm
