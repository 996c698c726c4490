#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm {

// What a placeholder in a clip's text stands for. The numbers are fixed.
enum class PlaceholderKind : std::uint8_t {
  date = 0,
  time = 1,
  week = 2,
  weekday = 3,
  clipboard = 4,
};

// The language of the name a placeholder was written with; it picks the default date format and
// the language of month and weekday names, whatever the user interface speaks.
enum class PlaceholderLanguage : std::uint8_t { german, english };

struct PlaceholderName {
  PlaceholderKind kind;
  PlaceholderLanguage language;
  bool operator==(const PlaceholderName&) const = default;
};

// German names match in any ASCII letter case ("datum", "DATUM"); English names only exactly
// ("Date", never "date"). The name is taken as given, untrimmed.
std::optional<PlaceholderName> placeholder_kind(std::string_view name);

// The kind as the list items write it: "date", "time", "week", "weekday", "clipboard".
std::string_view placeholder_kind_text(PlaceholderKind kind);

}  // namespace qm
