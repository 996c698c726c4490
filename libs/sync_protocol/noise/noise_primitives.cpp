#include "sync_protocol/noise/noise_primitives.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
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

// OpenSSL looks an algorithm up by name (under a lock) each time it is named by its legacy
// handle; a handshake hashes some sixty times, so BLAKE2s and its HMAC are looked up once, and
// each HMAC starts from a copy of a context that already has its digest set.
const EVP_MD* blake2s_md() {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "BLAKE2S-256", nullptr);
  return md;
}

const EVP_MAC_CTX* hmac_blake2s_template() {
  static EVP_MAC_CTX* const ctx = [] {
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* made = mac ? EVP_MAC_CTX_new(mac) : nullptr;
    // The context holds its own reference to the algorithm.
    EVP_MAC_free(mac);
    char digest[] = "BLAKE2S-256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    if (made && EVP_MAC_CTX_set_params(made, params) != 1) {
      EVP_MAC_CTX_free(made);
      made = nullptr;
    }
    return made;
  }();
  return ctx;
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
  if (!ctx || !blake2s_md() || EVP_DigestInit_ex2(ctx.get(), blake2s_md(), nullptr) != 1 ||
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
  const EVP_MAC_CTX* model = hmac_blake2s_template();
  // Freeing the copy clears the keyed state it held.
  std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(
      model ? EVP_MAC_CTX_dup(model) : nullptr, &EVP_MAC_CTX_free);
  std::size_t length = 0;
  if (!ctx || EVP_MAC_init(ctx.get(), key.data(), key.size(), nullptr) != 1 ||
      EVP_MAC_update(ctx.get(), data.data(), data.size()) != 1 ||
      EVP_MAC_final(ctx.get(), out.data(), &length, out.size()) != 1 || length != out.size()) {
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

KeyPair KeyPair::from_keys(const Key& private_key, const Key& public_key) {
  KeyPair pair;
  pair.private_ = private_key;
  pair.public_ = public_key;
  pair.set_ = true;
  return pair;
}

std::expected<Key, NoiseError> KeyPair::dh(const Key& peer_public) const {
  if (!set_) return std::unexpected(NoiseError::BadKey);
  // A pair made from both keys has not met libsodium yet.
  if (!sodium_ready()) return std::unexpected(NoiseError::Internal);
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
