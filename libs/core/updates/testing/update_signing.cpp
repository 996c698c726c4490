#include "core/updates/testing/update_signing.h"

#include <sodium.h>

#include "base/base64.h"
#include "base/random.h"
#include "core/crypto/sha256.h"
#include "core/updates/update_signature.h"

namespace qm::testing {

namespace {

std::string keyed_line(const std::array<std::uint8_t, 8>& id, const std::uint8_t* data, std::size_t size) {
  Bytes bytes{'E', 'd'};
  bytes.insert(bytes.end(), id.begin(), id.end());
  bytes.insert(bytes.end(), data, data + size);
  return base64_encode(bytes);
}

}  // namespace

UpdateSigningKey UpdateSigningKey::generate() {
  if (sodium_init() < 0) std::abort();
  UpdateSigningKey key;
  crypto_sign_keypair(key.public_key.data(), key.secret.data());
  fill_random(key.key_id);
  return key;
}

std::string UpdateSigningKey::public_key_file() const {
  const std::string file = "untrusted comment: test release key\n" + keyed_line(key_id, public_key.data(), public_key.size()) + "\n";
  return base64_encode(as_bytes(file));
}

std::string UpdateSigningKey::sign(std::string_view version, ByteView package) const {
  return sign_named(version, version, package);
}

std::string UpdateSigningKey::sign_named(std::string_view signed_version, std::string_view named_version,
                                         ByteView package) const {
  const Bytes message = update_signed_message(signed_version, sha256(package));
  std::array<std::uint8_t, 64> signature{};
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secret.data());
  const std::string file = std::string(kSignatureLinePrefix) + std::string(named_version) + "\n" +
                           keyed_line(key_id, signature.data(), signature.size()) + "\n";
  return base64_encode(as_bytes(file));
}

}  // namespace qm::testing
