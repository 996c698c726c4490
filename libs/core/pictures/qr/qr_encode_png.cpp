#include "core/pictures/qr/qr_encode_png.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include <qrencode.h>

#include "core/pictures/encode_png.h"

namespace qm {
namespace {

constexpr std::uint32_t kQuietModules = 4;
constexpr std::uint32_t kTargetSide = 300;
constexpr std::uint32_t kSmallestModule = 3;
constexpr std::uint8_t kDark = 0, kLight = 255;

struct SymbolDeleter {
  void operator()(QRcode* code) const { QRcode_free(code); }
};
using Symbol = std::unique_ptr<QRcode, SymbolDeleter>;

// Version 0 asks for the smallest version; the library tries all eight masks and keeps the one
// with the lowest penalty. Hinting 8-bit keeps Kanji mode out, so bytes are never read as Shift
// JIS; the library then splits the text into numeric, alphanumeric and 8-bit segments. Its
// splitter reads the text as a C string, so a text holding NUL goes into one 8-bit segment,
// which carries every byte unchanged at the cost of a larger version for some texts.
Symbol encode_symbol(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) {
    return Symbol(QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()),
                                    0, QR_ECLEVEL_M));
  }
  const std::string terminated(text);
  return Symbol(QRcode_encodeString(terminated.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
}

}  // namespace

std::optional<Bytes> qr_encode_png(std::string_view text) {
  // The densest mode, numeric, holds 5,596 characters at level M; this also keeps the size in
  // the library's int.
  constexpr std::size_t kMostCharacters = 5596;
  if (text.size() > kMostCharacters) return std::nullopt;
  const Symbol symbol = encode_symbol(text);
  if (!symbol || symbol->width <= 0) return std::nullopt;

  const auto modules = static_cast<std::uint32_t>(symbol->width);
  const std::uint32_t module = std::max(kTargetSide / (modules + 2 * kQuietModules), kSmallestModule);
  const std::uint32_t side = (modules + 2 * kQuietModules) * module;
  Bytes grey(std::size_t{side} * side, kLight);
  for (std::uint32_t row = 0; row < modules; ++row) {
    for (std::uint32_t col = 0; col < modules; ++col) {
      // Bit 0 of each module's byte says whether it is dark.
      if ((symbol->data[row * modules + col] & 1) == 0) continue;
      const std::uint32_t top = (row + kQuietModules) * module, left = (col + kQuietModules) * module;
      for (std::uint32_t y = top; y < top + module; ++y)
        std::fill_n(grey.begin() + std::ptrdiff_t(std::size_t{y} * side + left), module, kDark);
    }
  }
  return encode_grey_png(side, side, grey);
}

}  // namespace qm
