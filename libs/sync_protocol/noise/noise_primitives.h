#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>

#include "base/bytes.h"
#include "sync_protocol/noise/noise_error.h"

// The primitives of "25519_ChaChaPoly_BLAKE2s": the hashes and the cipher from OpenSSL, X25519
// from libsodium, whose scalar multiplication takes half the time of OpenSSL's per exchange.
namespace qm::noise {

inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::size_t kHashBytes = 32;
inline constexpr std::size_t kTagBytes = 16;
inline constexpr std::size_t kMaxMessageBytes = 65535;

using Key = std::array<std::uint8_t, kKeyBytes>;
using Hash = std::array<std::uint8_t, kHashBytes>;

// Fills the buffer with random bytes, or returns false when the source fails.
using RandomSource = std::function<bool(std::span<std::uint8_t>)>;
// The operating system's secure generator, through OpenSSL.
bool system_random(std::span<std::uint8_t> out);

Hash blake2s(ByteView data);
Hash blake2s(ByteView first, ByteView second);
Hash hmac_blake2s(ByteView key, ByteView data);

// An X25519 key pair: the private key, kept until the pair goes (then overwritten), and its
// public key, computed once when the pair takes the private one.
class KeyPair {
 public:
  static std::expected<KeyPair, NoiseError> from_private(const Key& private_key);
  // The pair from a private key and the public key computed from it earlier.
  static KeyPair from_keys(const Key& private_key, const Key& public_key);
  KeyPair();
  ~KeyPair();
  KeyPair(KeyPair&&) noexcept;
  KeyPair& operator=(KeyPair&&) noexcept;

  bool empty() const { return !set_; }
  const Key& public_key() const { return public_; }
  // The shared secret; an all-zero result (a zero or small-order peer key) is WeakKey.
  std::expected<Key, NoiseError> dh(const Key& peer_public) const;

 private:
  void clear();
  Key private_{};
  Key public_{};
  bool set_ = false;
};

// The public key of an X25519 private key.
std::expected<Key, NoiseError> x25519_public(const Key& private_key);

// Overwrites secret bytes so that they do not linger in freed memory.
void wipe(std::span<std::uint8_t> secret);

}  // namespace qm::noise
