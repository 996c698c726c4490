#include "core/pictures/scale_rgba.h"

#include <vector>

namespace qm {
namespace {

struct Span {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

// The source range of each target index: [floor(n*i/t), floor(n*(i+1)/t)), or just the first
// index when that is empty.
std::vector<Span> source_spans(std::uint32_t source, std::uint32_t target) {
  std::vector<Span> spans(target);
  for (std::uint32_t i = 0; i < target; ++i) {
    auto begin = static_cast<std::uint32_t>(std::uint64_t{source} * i / target);
    auto end = static_cast<std::uint32_t>(std::uint64_t{source} * (i + 1) / target);
    spans[i] = {begin, end > begin ? end : begin + 1};
  }
  return spans;
}

struct Sums {
  std::uint64_t red = 0, green = 0, blue = 0, alpha = 0, pixels = 0;
};

// Colours rounded with halves up; no alpha at all gives transparent black.
void write_average(const Sums& sums, std::uint8_t* out) {
  if (sums.alpha == 0) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  const std::uint64_t half = sums.alpha / 2;
  out[0] = static_cast<std::uint8_t>((sums.red + half) / sums.alpha);
  out[1] = static_cast<std::uint8_t>((sums.green + half) / sums.alpha);
  out[2] = static_cast<std::uint8_t>((sums.blue + half) / sums.alpha);
  out[3] = static_cast<std::uint8_t>((sums.alpha + sums.pixels / 2) / sums.pixels);
}

}  // namespace

Bytes scale_rgba(ByteView rgba, std::uint32_t width, std::uint32_t height,
                 std::uint32_t target_width, std::uint32_t target_height) {
  if (target_width == 0 || target_height == 0) return {};
  const std::vector<Span> columns = source_spans(width, target_width);
  const std::vector<Span> rows = source_spans(height, target_height);
  const std::size_t row_bytes = std::size_t{width} * 4;
  const std::size_t full_rows = row_bytes == 0 ? 0 : rgba.size() / row_bytes;

  Bytes out(std::size_t{target_width} * target_height * 4);
  std::vector<Sums> line(target_width);
  for (std::uint32_t y = 0; y < target_height; ++y) {
    std::fill(line.begin(), line.end(), Sums{});
    // Walk whole source rows so memory is read in order; each adds to every target column.
    for (std::uint32_t sy = rows[y].begin; sy < rows[y].end && sy < full_rows; ++sy) {
      const std::uint8_t* row = rgba.data() + row_bytes * sy;
      for (std::uint32_t x = 0; x < target_width; ++x) {
        Sums& sums = line[x];
        for (std::uint32_t sx = columns[x].begin; sx < columns[x].end && sx < width; ++sx) {
          const std::uint8_t* p = row + std::size_t{sx} * 4;
          const std::uint32_t a = p[3];
          sums.red += p[0] * a;
          sums.green += p[1] * a;
          sums.blue += p[2] * a;
          sums.alpha += a;
          ++sums.pixels;
        }
      }
    }
    std::uint8_t* out_row = out.data() + std::size_t{target_width} * 4 * y;
    for (std::uint32_t x = 0; x < target_width; ++x) write_average(line[x], out_row + std::size_t{x} * 4);
  }
  return out;
}

}  // namespace qm
