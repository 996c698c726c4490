#include "core/appearance/accent_palette.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace qm {
namespace {

Rgb hex(const char* text) { return *parse_hex_colour(text); }

struct PaletteRow {
  const char* input;
  const char* light[3];  // accent, hover, press
  const char* dark[3];
  const char* mark_top;
};

// Worked out with the published OKLab conversion, independently of this code.
const PaletteRow kPalettes[] = {
    // Already legible on both light backgrounds: comes back byte for byte.
    {"#1f5fe0", {"#1f5fe0", "#1252d2", "#0245c4"}, {"#76a5ff", "#8ab3ff", "#6297fd"}, "#76a5ff"},
    {"#6a4bd6", {"#6a4bd6", "#603ec8", "#5530bb"}, {"#a295ff", "#afa6ff", "#9687f7"}, "#a295ff"},
    {"#2f7d32", {"#2f7d32", "#217126", "#116519"}, {"#6ebb6e", "#7ac87a", "#61af62"}, "#6ebb6e"},
    // Too light for white text: darkened step by step.
    {"#c25400", {"#b95000", "#a74700", "#963f00"}, {"#ff9964", "#ffad84", "#fa8648"}, "#fa9560"},
    {"#ffb900", {"#8f6600", "#815b00", "#725100"}, {"#ffeccc", "#fffbf5", "#ffdc9f"}, "#bcaa8c"},
    // Black stays black (the lightness cannot go below 0); its dark accent is the grey at 0.7.
    {"#000000", {"#000000", "#000000", "#000000"}, {"#9e9e9e", "#ababab", "#929292"}, "#171717"},
    // White: a mid grey for light; the dark accent stops at lightness 0.95.
    {"#ffffff", {"#6f6f6f", "#636363", "#585858"}, {"#eeeeee", "#fcfcfc", "#e1e1e1"}, "#adadad"},
    // Saturated colours: hover and press brought into sRGB by lowering the chroma.
    {"#00ff00", {"#008200", "#007500", "#006700"}, {"#cbffc6", "#f5fff4", "#a0fc98"}, "#86b882"},
    {"#0000ff", {"#0000ff", "#002acb", "#0023b1"}, {"#6c9aff", "#80a9ff", "#5f8df3"}, "#608df1"},
};

TEST(AccentPalette, DerivesBothAppearancesFromOneColour) {
  for (const auto& row : kPalettes) {
    const AccentPalette p = accent_palette(hex(row.input));
    SCOPED_TRACE(row.input);
    EXPECT_EQ(p.light.accent, row.light[0]);
    EXPECT_EQ(p.light.accent_hover, row.light[1]);
    EXPECT_EQ(p.light.accent_press, row.light[2]);
    EXPECT_EQ(p.dark.accent, row.dark[0]);
    EXPECT_EQ(p.dark.accent_hover, row.dark[1]);
    EXPECT_EQ(p.dark.accent_press, row.dark[2]);
    EXPECT_EQ(p.mark_top, row.mark_top);
    EXPECT_EQ(p.light.on_accent, "#ffffff");
    EXPECT_EQ(p.dark.on_accent, "#000000");
  }
}

TEST(AccentPalette, TintsUseTheVariantsOwnAccent) {
  const AccentPalette p = accent_palette(hex("#c25400"));
  EXPECT_EQ(p.light.accent_tint, "rgba(185, 80, 0, 0.11)");
  EXPECT_EQ(p.dark.accent_tint, "rgba(255, 153, 100, 0.16)");
}

TEST(AccentPalette, DarkAccentsOfSaturatedColoursKeepTheirHueAndAModestChroma) {
  for (const char* input : {"#00ff00", "#0000ff", "#ff0000"}) {
    const Oklch in = oklch_from_rgb(hex(input));
    const Oklch dark = oklch_from_rgb(hex(accent_palette(hex(input)).dark.accent.c_str()));
    EXPECT_LE(dark.chroma, 0.16 + 0.01) << input;
    EXPECT_NEAR(dark.hue, in.hue, 3.0) << input;
  }
}

TEST(AccentPalette, ProductPaletteIsFixed) {
  const AccentPalette p = product_palette();
  EXPECT_EQ(p.light, (AccentVariant{"#1f5fe0", "#1a53c7", "#1648ad", "#ffffff", "rgba(31, 95, 224, 0.11)"}));
  EXPECT_EQ(p.dark, (AccentVariant{"#78a8ff", "#8fb7ff", "#6496f0", "#000000", "rgba(120, 168, 255, 0.16)"}));
  EXPECT_EQ(p.mark_top, "#78a8ff");
}

TEST(AccentBorderColour, TheAccentOnlyWhileFocusedWithAccentBorders) {
  AccentPalette broken = product_palette();
  broken.light.accent = "#12345";
  broken.dark.accent = "blue";
  const AccentPalette violet = accent_palette(hex("#6a4bd6"));
  struct Row {
    const char* what;
    bool focused, on_borders;
    const AccentPalette* palette;
    bool dark;
    std::uint32_t colour;
  } rows[] = {
      {"focused, light", true, true, &violet, false, 0xD64B6A},
      {"focused, dark", true, true, &violet, true, 0xFF95A2},
      {"unfocused", false, true, &violet, false, kDefaultBorderColour},
      {"no accent on borders", true, false, &violet, true, kDefaultBorderColour},
      {"bad light accent: the product's", true, true, &broken, false, 0xE05F1F},
      {"bad dark accent: the product's", true, true, &broken, true, 0xFFA878},
  };
  for (const Row& r : rows) EXPECT_EQ(accent_border_colour(r.focused, r.on_borders, *r.palette, r.dark), r.colour) << r.what;
}

TEST(Oklch, RoundTripsColoursInsideSrgb) {
  for (const char* input : {"#1f5fe0", "#78a8ff", "#808080", "#c25400", "#000000", "#ffffff"}) {
    const Oklch c = oklch_from_rgb(hex(input));
    EXPECT_EQ(format_hex_colour(rgb_from_oklch(c.lightness, c.chroma, c.hue)), input);
  }
  const Oklch product = oklch_from_rgb(hex("#1f5fe0"));
  EXPECT_NEAR(product.lightness, 0.5278, 1e-4);
  EXPECT_NEAR(product.hue, 262.18, 1e-2);
}

TEST(Oklch, ClampsLightnessAndChromaAndMapsOutOfGamutByChroma) {
  EXPECT_EQ(format_hex_colour(rgb_from_oklch(1.5, 0.0, 0)), "#ffffff");
  EXPECT_EQ(format_hex_colour(rgb_from_oklch(-1, 0.3, 40)), "#000000");
  EXPECT_EQ(rgb_from_oklch(0.6, -0.2, 100), rgb_from_oklch(0.6, 0, 100));
  // A chroma far outside sRGB lands on a colour of the same lightness.
  const Oklch mapped = oklch_from_rgb(rgb_from_oklch(0.7, 0.5, 150));
  EXPECT_NEAR(mapped.lightness, 0.7, 0.01);
  EXPECT_LT(mapped.chroma, 0.5);
}

}  // namespace
}  // namespace qm
