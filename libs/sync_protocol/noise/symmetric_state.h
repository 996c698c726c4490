#pragma once

#include <expected>
#include <string_view>
#include <utility>

#include "base/bytes.h"
#include "sync_protocol/noise/cipher_state.h"
#include "sync_protocol/noise/noise_primitives.h"

namespace qm::noise {

// The Noise SymmetricState over BLAKE2s (revision 34): the chaining key, the handshake hash and
// the handshake's cipher. HKDF is HMAC-BLAKE2s.
class SymmetricState {
 public:
  // A protocol name of up to 32 bytes is h itself, zero-padded; a longer one is hashed.
  explicit SymmetricState(std::string_view protocol_name);
  ~SymmetricState();
  SymmetricState(SymmetricState&&) noexcept = default;
  SymmetricState& operator=(SymmetricState&&) noexcept = default;

  std::expected<void, NoiseError> mix_key(ByteView input_key_material);
  void mix_hash(ByteView data);
  std::expected<void, NoiseError> mix_key_and_hash(ByteView input_key_material);
  bool has_key() const { return cipher_.has_key(); }
  const Hash& handshake_hash() const { return h_; }

  // Appends the ciphertext of `plaintext` (with h as associated data) to `out`, then hashes it.
  std::expected<void, NoiseError> encrypt_and_hash(ByteView plaintext, Bytes& out);
  // Appends the plaintext to `out`, then hashes the ciphertext.
  std::expected<void, NoiseError> decrypt_and_hash(ByteView ciphertext, Bytes& out);

  // The two transport ciphers: the initiator sends with the first, the responder with the second.
  std::expected<std::pair<CipherState, CipherState>, NoiseError> split();

 private:
  Hash ck_{};
  Hash h_{};
  CipherState cipher_;
};

}  // namespace qm::noise
