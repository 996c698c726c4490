#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "sync_protocol/noise/cipher_state.h"
#include "sync_protocol/noise/noise_error.h"
#include "sync_protocol/noise/noise_primitives.h"
#include "sync_protocol/noise/symmetric_state.h"

namespace qm::noise {

// The two handshake patterns the sync protocol uses, both over 25519, ChaChaPoly and BLAKE2s:
// "Noise_IK_25519_ChaChaPoly_BLAKE2s" for sessions, "Noise_XXpsk0_25519_ChaChaPoly_BLAKE2s" for
// pairing.
enum class Pattern { IK, XXpsk0 };

struct HandshakeSetup {
  Pattern pattern = Pattern::IK;
  bool initiator = true;
  Key local_private{};
  // Its public key when the caller already holds it, so that it is not computed again (an X25519
  // multiplication) at every handshake.
  std::optional<Key> local_public = std::nullopt;
  // IK's initiator: the responder's static key, known before the handshake.
  std::optional<Key> remote_static = std::nullopt;
  ByteView prologue = {};
  // XXpsk0: the pre-shared key.
  std::optional<Key> psk = std::nullopt;
  // Where the ephemeral key comes from; the system's generator unless a test fixes it.
  RandomSource random = system_random;
};

// One side of a Noise handshake (revision 34). Messages are written and read in the pattern's
// order; any failure leaves the state unusable, and the caller drops it.
class HandshakeState {
 public:
  static std::expected<HandshakeState, NoiseError> create(HandshakeSetup setup);
  ~HandshakeState();
  HandshakeState(HandshakeState&&) noexcept = default;
  HandshakeState& operator=(HandshakeState&&) noexcept = default;

  // The next message with `payload`, at most 65535 bytes in all.
  std::expected<Bytes, NoiseError> write_message(ByteView payload);
  // The payload of the peer's next message.
  std::expected<Bytes, NoiseError> read_message(ByteView message);

  bool is_initiator() const { return initiator_; }
  bool is_finished() const { return next_ == messages_.size(); }
  const std::optional<Key>& remote_static() const { return rs_; }
  const Hash& handshake_hash() const { return symmetric_.handshake_hash(); }
  // The transport ciphers once the last message is written or read: first the initiator's
  // sending cipher, then the responder's.
  std::expected<std::pair<CipherState, CipherState>, NoiseError> split();

 private:
  enum class Token : std::uint8_t { E, S, EE, ES, SE, SS, Psk };
  HandshakeState(Pattern pattern, bool initiator, std::string_view name);
  std::expected<void, NoiseError> dh_into_key(const KeyPair& local, const std::optional<Key>& remote);
  std::expected<void, NoiseError> mix_exchange(Token token);
  bool my_turn() const { return (next_ % 2 == 0) == initiator_; }

  SymmetricState symmetric_;
  std::vector<std::vector<Token>> messages_;
  std::size_t next_ = 0;
  bool initiator_ = true;
  bool psk_mode_ = false;
  bool failed_ = false;
  KeyPair s_;
  KeyPair e_;
  std::optional<Key> rs_;
  std::optional<Key> re_;
  std::optional<Key> psk_;
  RandomSource random_;
};

}  // namespace qm::noise
