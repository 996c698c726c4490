#pragma once

#include "core/settings/ui_language.h"

namespace qm::os {
class Locale;
}

namespace qm::platform {

// The signed-in user's interface language as the system reports it.
class SystemUiLanguage final : public UiLanguageSource {
 public:
  explicit SystemUiLanguage(const os::Locale& system) : system_(system) {}
  std::uint16_t user_default_ui_language() const override;

 private:
  const os::Locale& system_;
};

}  // namespace qm::platform
