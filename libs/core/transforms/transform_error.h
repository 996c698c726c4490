#pragma once

#include <cstdint>
#include <string_view>

namespace qm {

// Why a transform failed; the numbers are fixed.
enum class TransformError : std::uint8_t {
  NotText = 0,
  InvalidBase64,
  InvalidJson,
  InvalidHex,
  InvalidEscape,
  InvalidJwt,
  InvalidNumber,
  NumberTooLarge,
  NotImage,
  NotFiles,
  NoText,
  OcrUnavailable,
  ImageUnreadable,
  NoQrCode,
  QrTooLong,
};

inline constexpr std::size_t kTransformErrorCount = 15;

// How the failure is written in JSON: "notText", "invalidBase64", ...
std::string_view transform_error_name(TransformError error);
// The translation key the page shows for it: "transform.errNotText", ...
std::string_view transform_error_key(TransformError error);

}  // namespace qm
