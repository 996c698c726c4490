#include "core/transforms/picture_transform_output.h"

#include <string>

#include <openssl/evp.h>

namespace qm {
namespace {

constexpr std::string_view kPngDataUrlPrefix = "data:image/png;base64,";

// Standard Base64 with "=" padding and no line breaks.
std::string base64(ByteView bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

}  // namespace

TransformOutput picture_transform_output(Bytes png) {
  TransformOutput out;
  out.ok = true;
  out.image_data_url = std::string(kPngDataUrlPrefix) + base64(png);
  out.png = std::move(png);
  return out;
}

}  // namespace qm
