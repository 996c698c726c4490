#include "core/transforms/transform_error.h"

#include <array>

#include "base/check.h"

namespace qm {
namespace {

struct ErrorRow {
  TransformError error;
  std::string_view name;
  std::string_view key;
};

using enum TransformError;

// In code order; the row index is the code.
constexpr std::array<ErrorRow, kTransformErrorCount> kErrorRows{{
    {NotText, "notText", "transform.errNotText"},
    {InvalidBase64, "invalidBase64", "transform.errBase64"},
    {InvalidJson, "invalidJson", "transform.errJson"},
    {InvalidHex, "invalidHex", "transform.errHex"},
    {InvalidEscape, "invalidEscape", "transform.errEscape"},
    {InvalidJwt, "invalidJwt", "transform.errJwt"},
    {InvalidNumber, "invalidNumber", "transform.errNumber"},
    {NumberTooLarge, "numberTooLarge", "transform.errNumberRange"},
    {NotImage, "notImage", "transform.errNotImage"},
    {NotFiles, "notFiles", "transform.errNotFiles"},
    {NoText, "noText", "transform.errNoText"},
    {OcrUnavailable, "ocrUnavailable", "transform.errOcrUnavailable"},
    {ImageUnreadable, "imageUnreadable", "transform.errImageUnreadable"},
    {NoQrCode, "noQrCode", "transform.errNoQrCode"},
    {QrTooLong, "qrTooLong", "transform.errQrTooLong"},
}};

constexpr bool rows_in_code_order() {
  for (std::size_t i = 0; i < kErrorRows.size(); ++i)
    if (static_cast<std::size_t>(kErrorRows[i].error) != i) return false;
  return true;
}
static_assert(rows_in_code_order());

const ErrorRow& error_row(TransformError error) {
  auto index = static_cast<std::size_t>(error);
  QM_CHECK(index < kErrorRows.size(), "transform error out of range");
  return kErrorRows[index];
}

}  // namespace

std::string_view transform_error_name(TransformError error) { return error_row(error).name; }
std::string_view transform_error_key(TransformError error) { return error_row(error).key; }

}  // namespace qm
