#include "sync_protocol/noise/noise_primitives.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sodium.h>

#include <memory>

namespace qm::noise {
namespace {

// libsodium picks its fastest implementation once, before the first use; later calls are free.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}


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

KeyPair::KeyPair() = default;
KeyPair::~KeyPair() { clear(); }
KeyPair::KeyPair(KeyPair&& other) noexcept : private_(other.private_), public_(other.public_), set_(other.set_) {
  other.clear();
}
KeyPair& KeyPair::operator=(KeyPair&& other) noexcept {
  if (this != &other) {
    private_ = other.private_;
    public_ = other.public_;
    set_ = other.set_;
    other.clear();
  }
  return *this;
}

void KeyPair::clear() {
  wipe(private_);
  set_ = false;
}

std::expected<KeyPair, NoiseError> KeyPair::from_private(const Key& private_key) {
  if (!sodium_ready()) return std::unexpected(NoiseError::Internal);
  KeyPair pair;
  pair.private_ = private_key;
  if (crypto_scalarmult_base(pair.public_.data(), pair.private_.data()) != 0) return std::unexpected(NoiseError::BadKey);
  pair.set_ = true;
  return pair;
}

std::expected<Key, NoiseError> KeyPair::dh(const Key& peer_public) const {
  if (!set_) return std::unexpected(NoiseError::BadKey);
  Key out{};
  // libsodium refuses an all-zero result; the check below keeps that rule whatever it does.
  if (crypto_scalarmult(out.data(), private_.data(), peer_public.data()) != 0) {
    wipe(out);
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
