#pragma once

#include <mutex>
#include <optional>
#include <string_view>

#include "os/locale.h"

namespace qm::os {

// Follows LANG ("de_DE.UTF-8") until a test sets a language; English (United States) when LANG
// names no language the table knows.
// The language id a POSIX locale name stands for ("de_AT.UTF-8" -> 0x0C07), none for "C",
// "POSIX" and unknown languages.
std::optional<std::uint16_t> language_id_from_locale(std::string_view locale);

class SimulatedLocale final : public Locale {
 public:
  std::uint16_t user_default_ui_language() const override;
  // Sets the user's interface language; std::nullopt goes back to following LANG.
  void set_user_default_ui_language(std::optional<std::uint16_t> language_id);

 private:
  mutable std::mutex mutex_;
  std::optional<std::uint16_t> language_;
};

}  // namespace qm::os
