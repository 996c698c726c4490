#include "core/transforms/text/generators.h"

#include <array>

#include <openssl/sha.h>

#include "base/bytes.h"
#include "base/id.h"

namespace qm {

std::string sha256_text(std::string_view text) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  return hex_lower(digest);
}

std::string new_guid_text() {
  std::string digits = id_text(Id::random_v4());
  for (std::size_t at : {8u, 13u, 18u, 23u}) digits.insert(at, 1, '-');
  return digits;
}

}  // namespace qm
