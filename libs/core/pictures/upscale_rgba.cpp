#include "core/pictures/upscale_rgba.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qm {
namespace {

// Where target index i samples the source: the two neighbours and the weight of the second.
struct Sample {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  float weight = 0.0f;
};

std::vector<Sample> samples(std::uint32_t source, std::uint32_t target) {
  std::vector<Sample> out(target);
  const float last = static_cast<float>(source - 1);
  for (std::uint32_t i = 0; i < target; ++i) {
    float s = (static_cast<float>(i) + 0.5f) * static_cast<float>(source) / static_cast<float>(target) - 0.5f;
    s = std::clamp(s, 0.0f, last);
    const auto first = static_cast<std::uint32_t>(std::floor(s));
    out[i] = {first, std::min(first + 1, source - 1), s - static_cast<float>(first)};
  }
  return out;
}

float lerp(float p, float q, float t) { return (q - p) * t + p; }

std::uint8_t to_byte(float value) { return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0f, 255.0f)); }

}  // namespace

std::optional<DecodedPicture> upscale_rgba(const DecodedPicture& picture, std::uint32_t factor) {
  if (factor < 2 || picture.width == 0 || picture.height == 0) return std::nullopt;
  if (picture.rgba.size() != std::size_t{picture.width} * picture.height * 4) return std::nullopt;
  const std::uint64_t width = std::uint64_t{picture.width} * factor;
  const std::uint64_t height = std::uint64_t{picture.height} * factor;
  if (!within_picture_pixel_limit(width, height)) return std::nullopt;

  DecodedPicture out{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                     Bytes(width * height * 4)};
  const std::vector<Sample> xs = samples(picture.width, out.width);
  const std::vector<Sample> ys = samples(picture.height, out.height);
  auto at = [&](std::uint32_t x, std::uint32_t y) {
    return picture.rgba.data() + (std::size_t{y} * picture.width + x) * 4;
  };
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const Sample& sy = ys[y];
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const Sample& sx = xs[x];
      const std::uint8_t* p00 = at(sx.first, sy.first);
      const std::uint8_t* p10 = at(sx.second, sy.first);
      const std::uint8_t* p01 = at(sx.first, sy.second);
      const std::uint8_t* p11 = at(sx.second, sy.second);
      auto mix = [&](auto value) {
        return lerp(lerp(value(p00), value(p10), sx.weight), lerp(value(p01), value(p11), sx.weight), sy.weight);
      };
      const float a = mix([](const std::uint8_t* p) { return static_cast<float>(p[3]); });
      std::uint8_t* target = out.rgba.data() + (std::size_t{y} * out.width + x) * 4;
      if (a <= 0.0f) {
        target[0] = target[1] = target[2] = target[3] = 0;
        continue;
      }
      for (int c = 0; c < 3; ++c)
        target[c] = to_byte(mix([c](const std::uint8_t* p) { return static_cast<float>(p[c]) * static_cast<float>(p[3]); }) / a);
      target[3] = to_byte(a);
    }
  }
  return out;
}

}  // namespace qm
