#include "core/appearance/theme_payload.h"

#include <nlohmann/json.hpp>

namespace qm {
namespace {

constexpr const char* kBackdropNames[] = {"acrylic", "mica", "none"};

nlohmann::ordered_json variant_json(const AccentVariant& v) {
  return {{"accent", v.accent},
          {"accentHover", v.accent_hover},
          {"accentPress", v.accent_press},
          {"onAccent", v.on_accent},
          {"accentTint", v.accent_tint}};
}

}  // namespace

bool resolve_dark(ThemeChoice theme, const ThemeReaders& windows) {
  switch (theme) {
    case ThemeChoice::Light:
      return false;
    case ThemeChoice::Dark:
      return true;
    case ThemeChoice::System:
      break;
  }
  return windows.apps_use_light && !windows.apps_use_light();
}

AccentPalette resolve_palette(const AccentChoice& accent, const ThemeReaders& windows) {
  switch (accent.kind) {
    case AccentKind::Custom:
      return accent_palette({accent.red, accent.green, accent.blue});
    case AccentKind::Windows:
      if (auto colour = windows.accent_color ? windows.accent_color() : std::nullopt) return accent_palette(*colour);
      return product_palette();
    case AccentKind::Quillmere:
      break;
  }
  return product_palette();
}

bool windows_draws_border(const ThemeReaders& windows) {
  return windows.windows_build && windows.windows_build() >= kWindowsBorderBuild;
}

nlohmann::ordered_json serialize_theme(const ThemePayload& payload) {
  return {{"dark", payload.dark},
          {"accent",
           {{"light", variant_json(payload.palette.light)},
            {"dark", variant_json(payload.palette.dark)},
            {"markTop", payload.palette.mark_top}}},
          {"backdrop", kBackdropNames[static_cast<int>(payload.backdrop)]},
          {"windowsBorder", payload.windows_border}};
}

}  // namespace qm
