#include "sync_protocol/noise/noise_primitives.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

namespace qm::noise {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;


}  // namespace

bool system_random(std::span<std::uint8_t> out) {
  return out.empty() || RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

Hash blake2s(ByteView data) { return blake2s(data, {}); }

Hash blake2s(ByteView first, ByteView second) {
  Hash out{};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned int length = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_blake2s256(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), first.data(), first.size()) != 1 ||
      EVP_DigestUpdate(ctx.get(), second.data(), second.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), out.data(), &length) != 1 || length != out.size()) {
    // Only an allocation failure inside OpenSSL gets here; a zero hash fails every later check.
    out.fill(0);
  }
  return out;
}

Hash hmac_blake2s(ByteView key, ByteView data) {
  Hash out{};
  unsigned int length = 0;
  if (!HMAC(EVP_blake2s256(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(),
            &length) ||
      length != out.size()) {
    out.fill(0);
  }
  return out;
}

void KeyPair::PkeyFree::operator()(evp_pkey_st* key) const { EVP_PKEY_free(key); }

KeyPair::KeyPair() = default;
KeyPair::~KeyPair() = default;
KeyPair::KeyPair(KeyPair&&) noexcept = default;
KeyPair& KeyPair::operator=(KeyPair&&) noexcept = default;

std::expected<KeyPair, NoiseError> KeyPair::from_private(const Key& private_key) {
  KeyPair pair;
  pair.pkey_.reset(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, private_key.data(), private_key.size()));
  std::size_t length = pair.public_.size();
  if (!pair.pkey_ || EVP_PKEY_get_raw_public_key(pair.pkey_.get(), pair.public_.data(), &length) != 1 ||
      length != pair.public_.size()) {
    return std::unexpected(NoiseError::BadKey);
  }
  return pair;
}

std::expected<Key, NoiseError> KeyPair::dh(const Key& peer_public) const {
  Pkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer_public.data(), peer_public.size()));
  if (!pkey_ || !peer) return std::unexpected(NoiseError::BadKey);
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(pkey_.get(), nullptr));
  Key out{};
  std::size_t length = out.size();
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1) return std::unexpected(NoiseError::Internal);
  // OpenSSL itself refuses an all-zero result; the check below keeps that rule whatever it does.
  if (EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 || EVP_PKEY_derive(ctx.get(), out.data(), &length) != 1 ||
      length != out.size()) {
    return std::unexpected(NoiseError::WeakKey);
  }
  std::uint8_t any = 0;
  for (auto byte : out) any |= byte;
  if (any == 0) return std::unexpected(NoiseError::WeakKey);
  return out;
}

std::expected<Key, NoiseError> x25519_public(const Key& private_key) {
  auto pair = KeyPair::from_private(private_key);
  if (!pair) return std::unexpected(pair.error());
  return pair->public_key();
}

void wipe(std::span<std::uint8_t> secret) { OPENSSL_cleanse(secret.data(), secret.size()); }

}  // namespace qm::noise
