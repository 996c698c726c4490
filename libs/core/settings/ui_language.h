#pragma once

#include <cstdint>

#include "core/settings/settings_values.h"

namespace qm {

// Where the settings learn the user's interface language on a first run: the system's language id
// (primary language in the low ten bits).
class UiLanguageSource {
 public:
  virtual ~UiLanguageSource() = default;
  virtual std::uint16_t user_default_ui_language() const = 0;
};

// German for every German language id (primary id 7, any region), else English.
inline UiLanguage ui_language_of(std::uint16_t language_id) {
  return (language_id & 0x3FF) == 0x07 ? UiLanguage::De : UiLanguage::En;
}

}  // namespace qm
