#pragma once

#include <optional>
#include <string_view>

#include "core/placeholders/placeholder_kind.h"

namespace qm {

// One placeholder as written in a text: "{Name}" or "{Name:format}", with a name from the table.
struct PlaceholderToken {
  std::string_view written;  // from "{" to "}" inclusive
  PlaceholderName name;
  std::optional<std::string_view> format;  // present (maybe empty) when the content holds ":"
};

// Walks a text from placeholder to placeholder. Everything between them, escaped placeholders
// ("{{Date}}") and braces that open no token included, is handed out as text to copy unchanged.
// Only ASCII bytes are compared, so any byte sequence is walked safely.
class PlaceholderScanner {
 public:
  explicit PlaceholderScanner(std::string_view text) : text_(text) {}

  struct Piece {
    std::string_view literal;               // text before the token, copied as written
    std::optional<PlaceholderToken> token;  // none for the last piece
  };

  // The next piece, or nothing once the whole text has been handed out.
  std::optional<Piece> next();

 private:
  std::string_view text_;
  std::size_t literal_start_ = 0;
  std::size_t pos_ = 0;
  bool done_ = false;
};

}  // namespace qm
