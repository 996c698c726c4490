#pragma once

#include <array>
#include <cstdint>
#include <expected>

#include "base/bytes.h"
#include "sync_protocol/noise/noise_primitives.h"

namespace qm::sync_protocol {

// Symmetric SPAKE2 over the Ed25519 group (libsodium's group operations), as python-spake2's
// symmetric mode has it, so that both sides compute the same key: the password scalar is
// HKDF-SHA-256 of the password (48 bytes, big-endian, mod l), the message is 'S' then
// x·B + pw·S, and the key is SHA-256 over both passwords' and identity's digests, the two
// points sorted, and K = x·(Y − pw·S).
enum class Spake2Failure {
  NoRandom,    // the random source failed at the start
  Unreadable,  // the peer's message: wrong length, wrong first byte, not a valid point, our own
};

using Scalar = std::array<std::uint8_t, 32>;
using Point = std::array<std::uint8_t, 32>;

// One side of the exchange: started, then finished once with the peer's message. The secrets are
// wiped when it goes.
class Spake2 {
 public:
  static std::expected<Spake2, Spake2Failure> start(ByteView password, ByteView identity,
                                                    const noise::RandomSource& random);
  ~Spake2();
  Spake2(Spake2&&) noexcept = default;
  Spake2& operator=(Spake2&&) noexcept = default;

  // The 33 bytes to send.
  Bytes message() const;
  // The 32-byte shared key; a peer with another password gets another key, undetected here.
  std::expected<noise::Key, Spake2Failure> finish(ByteView peer_message) const;

 private:
  Spake2() = default;
  Scalar x_{};
  Scalar pw_{};
  Point pw_s_{};  // pw·S, which both the message and the key need
  Point own_{};
  noise::Hash password_digest_{};
  noise::Hash identity_digest_{};
};

// The password's scalar, little-endian as libsodium holds scalars.
std::expected<Scalar, Spake2Failure> spake2_password_scalar(ByteView password);

}  // namespace qm::sync_protocol
