#include "core/appearance/theme_payload.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qm {
namespace {

ThemeReaders windows(bool light, std::optional<Rgb> accent, std::uint32_t build) {
  return {[=] { return light; }, [=] { return accent; }, [=] { return build; }, {}};
}

TEST(ResolveDark, FollowsTheSettingOrWindowsAppsMode) {
  struct Row {
    ThemeChoice theme;
    bool apps_light;
    bool dark;
  } rows[] = {
      {ThemeChoice::System, true, false}, {ThemeChoice::System, false, true}, {ThemeChoice::Light, false, false},
      {ThemeChoice::Dark, true, true},
  };
  for (const auto& r : rows) EXPECT_EQ(resolve_dark(r.theme, windows(r.apps_light, std::nullopt, 0)), r.dark);
  // Windows that tells nothing counts as light.
  EXPECT_FALSE(resolve_dark(ThemeChoice::System, ThemeReaders{}));
}

TEST(ResolvePalette, ProductWindowsOrOwnColour) {
  const Rgb violet{0x6a, 0x4b, 0xd6};
  EXPECT_EQ(resolve_palette({AccentKind::Quillmere, 0, 0, 0}, windows(true, violet, 0)), product_palette());
  EXPECT_EQ(resolve_palette({AccentKind::Windows, 0, 0, 0}, windows(true, violet, 0)), accent_palette(violet));
  EXPECT_EQ(resolve_palette({AccentKind::Windows, 0, 0, 0}, windows(true, std::nullopt, 0)), product_palette());
  EXPECT_EQ(resolve_palette({AccentKind::Windows, 0, 0, 0}, ThemeReaders{}), product_palette());
  EXPECT_EQ(resolve_palette({AccentKind::Custom, 0x2f, 0x7d, 0x32}, ThemeReaders{}), accent_palette({0x2f, 0x7d, 0x32}));
}

TEST(WindowsBorder, FromBuild22000On) {
  EXPECT_FALSE(windows_draws_border(windows(true, std::nullopt, 21999)));
  EXPECT_TRUE(windows_draws_border(windows(true, std::nullopt, 22000)));
  EXPECT_FALSE(windows_draws_border(ThemeReaders{}));
}

TEST(SerializeTheme, WritesTheKeysInTheirOrder) {
  const ThemePayload payload{.palette = product_palette(), .dark = true, .windows_border = true, .backdrop = Backdrop::Mica};
  EXPECT_EQ(serialize_theme(payload).dump(),
            R"json({"dark":true,"accent":{"light":{"accent":"#1f5fe0","accentHover":"#1a53c7","accentPress":"#1648ad",)json"
            R"json("onAccent":"#ffffff","accentTint":"rgba(31, 95, 224, 0.11)"},"dark":{"accent":"#78a8ff",)json"
            R"json("accentHover":"#8fb7ff","accentPress":"#6496f0","onAccent":"#000000",)json"
            R"json("accentTint":"rgba(120, 168, 255, 0.16)"},"markTop":"#78a8ff"},"backdrop":"mica","windowsBorder":true})json");
  ThemePayload acrylic;
  acrylic.backdrop = Backdrop::Acrylic;
  EXPECT_EQ(serialize_theme(acrylic)["backdrop"], "acrylic");
  EXPECT_EQ(serialize_theme(ThemePayload{})["backdrop"], "none");
}

}  // namespace
}  // namespace qm
