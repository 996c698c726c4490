#pragma once

#include "core/settings/ui_language.h"

namespace qm::platform {

// The signed-in user's interface language as the system reports it.
class SystemUiLanguage final : public UiLanguageSource {
 public:
  std::uint16_t user_default_ui_language() const override;
};

}  // namespace qm::platform
