#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <memory>

#include "base/bytes.h"
#include "sync_protocol/noise/noise_error.h"
#include "sync_protocol/noise/noise_primitives.h"

struct evp_cipher_ctx_st;

namespace qm::noise {

// A Noise CipherState over ChaCha20-Poly1305: a key (or none) and a 64-bit nonce used as
// 4 zero bytes followed by its little-endian value. The nonce 2^64-1 is never used, and a failed
// decryption leaves the nonce as it was. Move-only: two copies would reuse nonces.
class CipherState {
 public:
  static constexpr std::uint64_t kLastNonce = std::numeric_limits<std::uint64_t>::max();

  CipherState();
  ~CipherState();
  CipherState(CipherState&&) noexcept;
  CipherState& operator=(CipherState&&) noexcept;

  // Sets the key and the nonce to 0.
  std::expected<void, NoiseError> initialize_key(const Key& key);
  bool has_key() const { return has_key_; }
  std::uint64_t nonce() const { return nonce_; }
  void set_nonce(std::uint64_t nonce) { nonce_ = nonce; }

  // Writes plaintext.size() + 16 bytes to `out`. Without a key the plaintext is copied as it is,
  // as the handshake's EncryptAndHash wants before the first key.
  std::expected<void, NoiseError> encrypt_with_ad(ByteView ad, ByteView plaintext, std::uint8_t* out);
  // The same for the plaintext `head` followed by `body`, sealed as one without joining them first
  // (a chunk's marker before its text). Needs a key.
  std::expected<void, NoiseError> encrypt_with_ad(ByteView ad, std::uint8_t head, ByteView body, std::uint8_t* out);
  // Writes ciphertext.size() - 16 bytes to `out` (ciphertext.size() without a key).
  std::expected<void, NoiseError> decrypt_with_ad(ByteView ad, ByteView ciphertext, std::uint8_t* out);

 private:
  struct CtxFree {
    void operator()(evp_cipher_ctx_st* ctx) const;
  };
  // `head`, when there is one, is the first plaintext byte, before `in` (encryption only).
  std::expected<void, NoiseError> run(bool encrypt, ByteView ad, const std::uint8_t* head, ByteView in,
                                      std::uint8_t* out);

  std::unique_ptr<evp_cipher_ctx_st, CtxFree> ctx_;
  bool has_key_ = false;
  std::uint64_t nonce_ = 0;
};

}  // namespace qm::noise
