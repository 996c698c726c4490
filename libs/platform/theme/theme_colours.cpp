#include "platform/theme/theme_colours.h"

#include <string_view>

#include "platform/registry/registry_access.h"

namespace qm::platform {

namespace {

constexpr std::string_view kDwmKey = "Software\\Microsoft\\Windows\\DWM";
constexpr std::string_view kPersonalizeKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

std::optional<std::uint32_t> read_dword(os::Registry& registry, std::string_view key, std::string_view name) {
  auto bytes = reg_get_value(registry, RegistryRoot::kCurrentUser, key, name, kRestrictDword, false);
  if (!bytes || bytes->size() < 4) return std::nullopt;
  return (*bytes)[0] | ((*bytes)[1] << 8) | ((*bytes)[2] << 16) | (static_cast<std::uint32_t>((*bytes)[3]) << 24);
}

}  // namespace

std::optional<AccentColour> theme_accent_color(os::Registry& registry) {
  auto stored = read_dword(registry, kDwmKey, "AccentColor");
  if (!stored) return std::nullopt;
  return AccentColour{static_cast<std::uint8_t>(*stored), static_cast<std::uint8_t>(*stored >> 8),
                      static_cast<std::uint8_t>(*stored >> 16)};
}

bool theme_apps_use_light(os::Registry& registry) {
  return read_dword(registry, kPersonalizeKey, "AppsUseLightTheme").value_or(1) != 0;
}

bool theme_color_prevalence(os::Registry& registry) {
  return read_dword(registry, kDwmKey, "ColorPrevalence") == 1u;
}

}  // namespace qm::platform
