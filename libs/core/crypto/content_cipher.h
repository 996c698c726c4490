#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "core/crypto/master_key.h"
#include "base/store_error.h"

namespace qm {

// Encrypts column values and payload files with AES-256-GCM under the master key and computes
// HMAC-SHA-256 keyed hashes for lookups. Immutable after construction: any number of threads may
// use one object at once.
//
// Blob layout: version byte 1, 12-byte nonce, ciphertext (as long as the plaintext), 16-byte tag.
class ContentCipher {
 public:
  static constexpr std::uint8_t kVersion = 1;
  static constexpr std::size_t kNonceSize = 12;
  static constexpr std::size_t kTagSize = 16;
  static constexpr std::size_t kOverhead = 1 + kNonceSize + kTagSize;
  using Hash = std::array<std::uint8_t, 32>;

  explicit ContentCipher(const MasterKey& key);
  ~ContentCipher();
  ContentCipher(const ContentCipher&) = delete;
  ContentCipher& operator=(const ContentCipher&) = delete;

  // Fails only with "encryption failed".
  std::expected<Bytes, StoreError> encrypt(ByteView plain) const;
  // Fails with "content blob is truncated", "unknown content blob version {}" or
  // "authentication failed".
  std::expected<Bytes, StoreError> decrypt(ByteView blob) const;
  Hash keyed_hash(ByteView data) const;
  std::expected<Bytes, StoreError> encrypt_text(std::string_view text) const;
  // As decrypt; the plaintext must also be valid UTF-8 (the decoder's message otherwise).
  std::expected<std::string, StoreError> decrypt_text(ByteView blob) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qm
