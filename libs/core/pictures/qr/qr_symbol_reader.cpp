#include "core/pictures/qr/qr_symbol_reader.h"

#include <limits>

#include <ZXing/ReadBarcode.h>

namespace qm {

std::vector<Bytes> read_qr_payloads(ByteView grey, std::uint32_t width, std::uint32_t height) {
  constexpr auto kLargest = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
  if (width == 0 || height == 0 || width > kLargest || height > kLargest) return {};
  if (grey.size() / width < height) return {};

  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  hints.setTryHarder(true);
  hints.setTryRotate(true);
  hints.setMaxNumberOfSymbols(std::numeric_limits<std::uint8_t>::max());
  const ZXing::ImageView view(grey.data(), static_cast<int>(width), static_cast<int>(height), ZXing::ImageFormat::Lum);

  std::vector<Bytes> payloads;
  for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
    if (!result.isValid()) continue;
    const ZXing::ByteArray& bytes = result.bytes();
    payloads.emplace_back(bytes.begin(), bytes.end());
  }
  return payloads;
}

}  // namespace qm
