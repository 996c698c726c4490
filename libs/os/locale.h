#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm::os {

// The signed-in user's interface language as a system language id: the primary language in the
// low ten bits (German 0x07, English 0x09, ...), the sublanguage above (0x0407 German (Germany),
// 0x0807 German (Switzerland)).
class Locale {
 public:
  virtual ~Locale() = default;
  virtual std::uint16_t user_default_ui_language() const = 0;
};

// The language id a POSIX locale name stands for ("de_AT.UTF-8" -> 0x0C07), none for "C",
// "POSIX" and unknown languages.
std::optional<std::uint16_t> language_id_from_locale(std::string_view locale);

}  // namespace qm::os
