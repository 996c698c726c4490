#include "core/placeholders/placeholder_kind.h"

#include <array>

namespace qm {

namespace {

struct NameRow {
  PlaceholderKind kind;
  std::string_view german;
  std::string_view english;
  std::string_view text;
};

constexpr std::array<NameRow, 5> kNames{{
    {PlaceholderKind::date, "Datum", "Date", "date"},
    {PlaceholderKind::time, "Uhrzeit", "Time", "time"},
    {PlaceholderKind::week, "KW", "Week", "week"},
    {PlaceholderKind::weekday, "Wochentag", "Weekday", "weekday"},
    {PlaceholderKind::clipboard, "Zwischenablage", "Clipboard", "clipboard"},
}};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ascii_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace

std::optional<PlaceholderName> placeholder_kind(std::string_view name) {
  for (const NameRow& row : kNames) {
    if (name == row.english) return PlaceholderName{row.kind, PlaceholderLanguage::english};
    if (equal_ascii_ignoring_case(name, row.german))
      return PlaceholderName{row.kind, PlaceholderLanguage::german};
  }
  return std::nullopt;
}

std::string_view placeholder_kind_text(PlaceholderKind kind) {
  for (const NameRow& row : kNames)
    if (row.kind == kind) return row.text;
  return "date";  // unreachable for the five kinds
}

}  // namespace qm
