#pragma once

#include <mutex>
#include <optional>

#include "os/locale.h"

namespace qm::os {

// Follows LANG ("de_DE.UTF-8") until a test sets a language; English (United States) when LANG
// names no language the table knows.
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
