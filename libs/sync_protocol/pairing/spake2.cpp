#include "sync_protocol/pairing/spake2.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/sha.h>
#include <sodium.h>

#include <algorithm>
#include <memory>

#include "base/expected_macros.h"
#include "sync_protocol/protocol_constants.h"

namespace qm::sync_protocol {
namespace {

using Fail = std::unexpected<Spake2Failure>;

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// A big-endian number of up to 64 bytes, reduced mod l into libsodium's little-endian form.
Scalar reduce_big_endian(ByteView number) {
  std::array<std::uint8_t, crypto_core_ed25519_NONREDUCEDSCALARBYTES> wide{};
  std::reverse_copy(number.begin(), number.end(), wide.begin());
  Scalar out{};
  crypto_core_ed25519_scalar_reduce(out.data(), wide.data());
  sodium_memzero(wide.data(), wide.size());
  return out;
}

noise::Hash sha256(ByteView data) {
  noise::Hash out{};
  SHA256(data.data(), data.size(), out.data());
  return out;
}

}  // namespace

std::expected<Scalar, Spake2Failure> spake2_password_scalar(ByteView password) {
  std::array<std::uint8_t, 48> expanded{};
  std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), &EVP_KDF_free);
  std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr,
                                                               &EVP_KDF_CTX_free);
  char digest[] = "SHA256";
  std::string info(kSpake2PasswordInfo);
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(password.data()),
                                        password.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), info.size()),
      OSSL_PARAM_construct_end(),
  };
  // HKDF refuses an empty key; no password of ours is empty ("code:" or "link:" comes first).
  if (!ctx || password.empty() || EVP_KDF_derive(ctx.get(), expanded.data(), expanded.size(), params) != 1) {
    return Fail(Spake2Failure::Unreadable);
  }
  Scalar out = reduce_big_endian(expanded);
  sodium_memzero(expanded.data(), expanded.size());
  return out;
}

std::expected<Spake2, Spake2Failure> Spake2::start(ByteView password, ByteView identity,
                                                   const noise::RandomSource& random) {
  if (!sodium_ready()) return Fail(Spake2Failure::NoRandom);
  Spake2 side;
  std::array<std::uint8_t, 64> entropy{};
  if (!random || !random(entropy)) return Fail(Spake2Failure::NoRandom);
  side.x_ = reduce_big_endian(entropy);
  sodium_memzero(entropy.data(), entropy.size());
  QM_ASSIGN_OR_RETURN(side.pw_, spake2_password_scalar(password));
  Point x_b{};
  if (crypto_scalarmult_ed25519_base_noclamp(x_b.data(), side.x_.data()) != 0 ||
      crypto_scalarmult_ed25519_noclamp(side.pw_s_.data(), side.pw_.data(), kSpake2PointS.data()) != 0 ||
      crypto_core_ed25519_add(side.own_.data(), x_b.data(), side.pw_s_.data()) != 0) {
    // Only a scalar of 0 gets here, which 64 random bytes mod l are not.
    return Fail(Spake2Failure::NoRandom);
  }
  side.password_digest_ = sha256(password);
  side.identity_digest_ = sha256(identity);
  return side;
}

Spake2::~Spake2() {
  sodium_memzero(x_.data(), x_.size());
  sodium_memzero(pw_.data(), pw_.size());
  sodium_memzero(pw_s_.data(), pw_s_.size());
  sodium_memzero(password_digest_.data(), password_digest_.size());
}

Bytes Spake2::message() const {
  Bytes out{kSpake2SymmetricPrefix};
  out.insert(out.end(), own_.begin(), own_.end());
  return out;
}

std::expected<noise::Key, Spake2Failure> Spake2::finish(ByteView peer_message) const {
  if (peer_message.size() != 33 || peer_message[0] != kSpake2SymmetricPrefix) return Fail(Spake2Failure::Unreadable);
  Point y{};
  std::copy(peer_message.begin() + 1, peer_message.end(), y.begin());
  // A point off the curve, of small order or outside the prime-order group is refused, and so is
  // our own message reflected back.
  if (crypto_core_ed25519_is_valid_point(y.data()) != 1 || y == own_) return Fail(Spake2Failure::Unreadable);
  Point unblinded{};
  Point k{};
  if (crypto_core_ed25519_sub(unblinded.data(), y.data(), pw_s_.data()) != 0 ||
      crypto_scalarmult_ed25519_noclamp(k.data(), x_.data(), unblinded.data()) != 0) {
    return Fail(Spake2Failure::Unreadable);
  }
  const auto& [first, second] = std::minmax(own_, y);
  std::array<std::uint8_t, 32 * 5> transcript{};
  auto at = std::copy(password_digest_.begin(), password_digest_.end(), transcript.begin());
  at = std::copy(identity_digest_.begin(), identity_digest_.end(), at);
  at = std::copy(first.begin(), first.end(), at);
  at = std::copy(second.begin(), second.end(), at);
  std::copy(k.begin(), k.end(), at);
  noise::Key key = sha256(transcript);
  sodium_memzero(transcript.data(), transcript.size());
  sodium_memzero(k.data(), k.size());
  return key;
}

}  // namespace qm::sync_protocol
