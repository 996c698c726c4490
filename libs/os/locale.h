#pragma once

#include <cstdint>

namespace qm::os {

// The signed-in user's interface language as a system language id: the primary language in the
// low ten bits (German 0x07, English 0x09, ...), the sublanguage above (0x0407 German (Germany),
// 0x0807 German (Switzerland)).
class Locale {
 public:
  virtual ~Locale() = default;
  virtual std::uint16_t user_default_ui_language() const = 0;
};

}  // namespace qm::os
