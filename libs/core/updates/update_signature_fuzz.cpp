// Feeds any text to the release signature's reader and checker and checks what must hold for
// every input: nothing crashes, nothing verifies against a key made here that never signed it,
// and a signature that reads names a semantic version.

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/check.h"
#include "base/semantic_version.h"
#include "core/updates/update_signature.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const qm::UpdatePublicKey key = [] {
    qm::UpdatePublicKey made;
    std::uint8_t secret[crypto_sign_SECRETKEYBYTES];
    QM_CHECK(sodium_init() >= 0, "libsodium did not start");
    crypto_sign_keypair(made.key.data(), secret);
    return made;
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto signature = qm::read_update_signature(text))
    QM_CHECK(qm::parse_semantic_version(signature->version).has_value(), "a signature without a semantic version was read");
  (void)qm::read_update_public_key(text);
  const qm::Sha256Digest digest{};
  QM_CHECK(!qm::verify_update_signature(key, text, "1.9.0", digest), "a signature nobody made verified");
  return 0;
}
