#pragma once

#include <cstdint>
#include <optional>

namespace qm::os {
class Registry;
}

namespace qm::platform {

struct AccentColour {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const AccentColour&, const AccentColour&) = default;
};

// The user's appearance settings, read afresh at every call; a value that is missing, of
// another type or shorter than 4 bytes counts as missing.

// Windows' accent colour; none when it is not set.
std::optional<AccentColour> theme_accent_color(os::Registry& registry);
// Light apps, unless the user chose dark ones (a stored 0).
bool theme_apps_use_light(os::Registry& registry);
// Whether title bars and window borders show the accent colour (a stored 1 only).
bool theme_color_prevalence(os::Registry& registry);

}  // namespace qm::platform
