#include "sync_protocol/noise/noise_error.h"

namespace qm::noise {

std::string_view describe(NoiseError error) {
  switch (error) {
    case NoiseError::BadKey: return "noise: a key is not a valid X25519 key";
    case NoiseError::WeakKey: return "noise: a Diffie-Hellman result was all zeros";
    case NoiseError::Decrypt: return "noise: a message failed to decrypt";
    case NoiseError::NonceExhausted: return "noise: the nonce is exhausted";
    case NoiseError::NoKey: return "noise: the cipher has no key";
    case NoiseError::MessageTooLong: return "noise: a message is over 65535 bytes";
    case NoiseError::MessageTooShort: return "noise: a handshake message is too short";
    case NoiseError::WrongTurn: return "noise: a handshake message out of turn";
    case NoiseError::NotFinished: return "noise: the handshake is not finished";
    case NoiseError::MissingKey: return "noise: a key the handshake pattern needs is missing";
    case NoiseError::NoRandom: return "noise: no random numbers available";
    case NoiseError::Internal: return "noise: the crypto library failed";
  }
  return "noise: unknown failure";
}

}  // namespace qm::noise
