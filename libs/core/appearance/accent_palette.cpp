#include "core/appearance/accent_palette.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

namespace qm {
namespace {

constexpr double kLightBackgroundLuminance = 0.9058828476233293;  // #f4f4f6
constexpr double kDarkSurfaceLuminance = 0.026649499261913165;    // #2d2d32
constexpr double kTextContrast = 4.5;
constexpr double kDarkSurfaceContrast = 3.0;
constexpr double kLightnessStep = 0.01;
constexpr double kDarkChromaCap = 0.16;
constexpr double kDarkLightnessLow = 0.7;
constexpr double kDarkLightnessHigh = 0.95;
constexpr double kDarkLightnessLift = 0.2;
constexpr double kVariantStep = 0.04;
constexpr double kGamutSlack = 0.000001;
constexpr int kChromaSearchRounds = 32;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;

constexpr Rgb kProductLight{0x1f, 0x5f, 0xe0};
constexpr Rgb kProductDark{0x78, 0xa8, 0xff};

double linear(std::uint8_t channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::uint8_t encode(double x) {
  x = std::clamp(x, 0.0, 1.0);
  const double c = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
  return static_cast<std::uint8_t>(std::clamp(std::round(c * 255), 0.0, 255.0));
}

double luminance(Rgb c) { return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue); }

double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// Linear sRGB of an OKLCH colour, before any gamut mapping.
std::array<double, 3> linear_rgb(double lightness, double chroma, double hue) {
  const double h = hue * kRadiansPerDegree;
  const double a = chroma * std::cos(h);
  const double b = chroma * std::sin(h);
  const double l = std::pow(lightness + 0.3963377774 * a + 0.2158037573 * b, 3);
  const double m = std::pow(lightness - 0.1055613458 * a - 0.0638541728 * b, 3);
  const double s = std::pow(lightness - 0.0894841775 * a - 1.2914855480 * b, 3);
  return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
          -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
          -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

bool in_gamut(const std::array<double, 3>& rgb) {
  return std::ranges::all_of(rgb, [](double c) { return c >= -kGamutSlack && c <= 1 + kGamutSlack; });
}

std::string tint(Rgb c, bool dark) {
  return fmt::format("rgba({}, {}, {}, {})", c.red, c.green, c.blue, dark ? "0.16" : "0.11");
}

bool light_legible(Rgb c) {
  const double y = luminance(c);
  return contrast(y, 1.0) >= kTextContrast && contrast(y, kLightBackgroundLuminance) >= kTextContrast;
}

bool dark_legible(Rgb c) {
  const double y = luminance(c);
  return contrast(y, 0.0) >= kTextContrast && contrast(y, kDarkSurfaceLuminance) >= kDarkSurfaceContrast;
}

}  // namespace

Oklch oklch_from_rgb(Rgb colour) {
  const double r = linear(colour.red), g = linear(colour.green), b = linear(colour.blue);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  const double lightness = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
  const double a = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
  const double bb = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
  double hue = std::fmod(std::atan2(bb, a) * kDegreesPerRadian, 360.0);
  if (hue < 0) hue += 360;
  return {lightness, std::hypot(a, bb), hue};
}

Rgb rgb_from_oklch(double lightness, double chroma, double hue) {
  lightness = std::clamp(lightness, 0.0, 1.0);
  chroma = std::max(chroma, 0.0);
  auto rgb = linear_rgb(lightness, chroma, hue);
  if (!in_gamut(rgb)) {
    double low = 0, high = chroma;
    for (int round = 0; round < kChromaSearchRounds; ++round) {
      const double mid = (low + high) / 2;
      (in_gamut(linear_rgb(lightness, mid, hue)) ? low : high) = mid;
    }
    rgb = linear_rgb(lightness, low, hue);
  }
  return {encode(rgb[0]), encode(rgb[1]), encode(rgb[2])};
}

AccentVariant accent_variant(Rgb accent, Rgb hover, Rgb press, bool dark) {
  return {format_hex_colour(accent), format_hex_colour(hover), format_hex_colour(press),
          dark ? "#000000" : "#ffffff", tint(accent, dark)};
}

AccentPalette accent_palette(Rgb colour) {
  const Oklch input = oklch_from_rgb(colour);

  Rgb light = colour;
  double l = input.lightness;
  while (!light_legible(light) && l > 0) {
    l -= kLightnessStep;
    light = rgb_from_oklch(l, input.chroma, input.hue);
  }

  const double dark_chroma = std::min(input.chroma, kDarkChromaCap);
  double ld = std::min(kDarkLightnessHigh, std::max(kDarkLightnessLow, input.lightness + kDarkLightnessLift));
  Rgb dark = rgb_from_oklch(ld, dark_chroma, input.hue);
  while (!dark_legible(dark) && ld < kDarkLightnessHigh) {
    ld += kLightnessStep;
    dark = rgb_from_oklch(ld, dark_chroma, input.hue);
  }

  AccentPalette palette;
  palette.light = accent_variant(light, rgb_from_oklch(l - kVariantStep, input.chroma, input.hue),
                                 rgb_from_oklch(l - 2 * kVariantStep, input.chroma, input.hue), false);
  palette.dark = accent_variant(dark, rgb_from_oklch(ld + kVariantStep, dark_chroma, input.hue),
                                rgb_from_oklch(ld - kVariantStep, dark_chroma, input.hue), true);

  // The mark's gradient never spans more lightness than the product's own pair of accents.
  const double spread = oklch_from_rgb(kProductDark).lightness - oklch_from_rgb(kProductLight).lightness;
  const Oklch light_final = oklch_from_rgb(light);
  const Oklch dark_final = oklch_from_rgb(dark);
  const Rgb mark = dark_final.lightness - light_final.lightness > spread
                       ? rgb_from_oklch(light_final.lightness + spread, dark_final.chroma, dark_final.hue)
                       : dark;
  palette.mark_top = format_hex_colour(mark);
  return palette;
}

AccentPalette product_palette() {
  return {accent_variant(kProductLight, {0x1a, 0x53, 0xc7}, {0x16, 0x48, 0xad}, false),
          accent_variant(kProductDark, {0x8f, 0xb7, 0xff}, {0x64, 0x96, 0xf0}, true), format_hex_colour(kProductDark)};
}

std::uint32_t accent_border_colour(bool focused, bool accent_on_borders, const AccentPalette& palette, bool dark) {
  if (!focused || !accent_on_borders) return kDefaultBorderColour;
  const Rgb c = parse_hex_colour(dark ? palette.dark.accent : palette.light.accent)
                    .value_or(dark ? kProductDark : kProductLight);
  return c.red | (std::uint32_t{c.green} << 8) | (std::uint32_t{c.blue} << 16);
}

}  // namespace qm
