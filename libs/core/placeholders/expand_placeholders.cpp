#include "core/placeholders/expand_placeholders.h"

#include <algorithm>

#include "core/placeholders/date_format.h"
#include "core/placeholders/placeholder_scan.h"

namespace qm {

namespace {

void add_once(std::vector<PlaceholderKind>& kinds, PlaceholderKind kind) {
  if (std::ranges::find(kinds, kind) == kinds.end()) kinds.push_back(kind);
}

std::string_view default_date_format(PlaceholderLanguage language) {
  return language == PlaceholderLanguage::german ? "dd.MM.yyyy" : "yyyy-MM-dd";
}

// The inputs of one expansion; the clipboard's answer is kept once asked.
class Filler {
 public:
  Filler(const LocalDate& date, std::uint32_t seconds, const ClipboardReader& clipboard)
      : date_(date), seconds_(seconds), clipboard_(clipboard) {}

  std::optional<std::string> fill(const PlaceholderToken& token) {
    PlaceholderLanguage language = token.name.language;
    switch (token.name.kind) {
      case PlaceholderKind::date:
        return date_text(token.format.value_or(default_date_format(language)), language);
      case PlaceholderKind::time:
        return date_text(token.format.value_or("HH:mm"), language);
      case PlaceholderKind::week:
        return format_placeholder_week(date_, token.format.value_or("w"));
      case PlaceholderKind::weekday:
        if (token.format) return std::nullopt;
        return date_text("dddd", language);
      case PlaceholderKind::clipboard:
        if (token.format) return std::nullopt;
        return clipboard_text();
    }
    return std::nullopt;
  }

 private:
  std::optional<std::string> date_text(std::string_view format, PlaceholderLanguage language) {
    return format_placeholder_date(date_, seconds_, format, language);
  }

  const std::optional<std::string>& clipboard_text() {
    if (!asked_) {
      asked_ = true;
      if (clipboard_) answer_ = clipboard_();
    }
    return answer_;
  }

  LocalDate date_;
  std::uint32_t seconds_;
  const ClipboardReader& clipboard_;
  bool asked_ = false;
  std::optional<std::string> answer_;
};

}  // namespace

PlaceholderExpansion expand_placeholders(std::string_view text, const LocalDate& date,
                                         std::uint32_t seconds_of_day,
                                         const ClipboardReader& clipboard) {
  PlaceholderExpansion out;
  if (text.find('{') == std::string_view::npos) {
    out.text.assign(text);
    return out;
  }
  out.text.reserve(text.size());
  Filler filler(date, seconds_of_day, clipboard);
  PlaceholderScanner scanner(text);
  while (auto piece = scanner.next()) {
    out.text.append(piece->literal);
    if (!piece->token) continue;
    const PlaceholderToken& token = *piece->token;
    add_once(out.used, token.name.kind);
    if (auto filled = filler.fill(token)) {
      out.text.append(*filled);
      continue;
    }
    out.text.append(token.written);
    add_once(out.unfilled, token.name.kind);
    out.left_unfilled = true;
  }
  return out;
}

std::vector<PlaceholderKind> list_placeholders(std::string_view text) {
  std::vector<PlaceholderKind> kinds;
  if (text.find('{') == std::string_view::npos) return kinds;
  PlaceholderScanner scanner(text);
  while (auto piece = scanner.next())
    if (piece->token) add_once(kinds, piece->token->name.kind);
  return kinds;
}

}  // namespace qm
