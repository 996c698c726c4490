#pragma once

#include <string_view>

namespace qm::noise {

// Why a Noise operation failed. Callers show describe()'s text inside their own failure.
enum class NoiseError {
  BadKey,           // a key the primitives refuse
  WeakKey,          // a Diffie-Hellman result of all zeros: a small-order or zero peer key
  Decrypt,          // authentication failed
  NonceExhausted,   // the nonce reached 2^64-1, which is never used
  NoKey,            // a transport cipher without a key
  MessageTooLong,   // over 65535 bytes
  MessageTooShort,  // shorter than its pattern's keys and tags
  WrongTurn,        // a write or read out of the pattern's order, or after the handshake
  NotFinished,      // transport keys asked for before the last message
  MissingKey,       // a key the pattern needs was not given
  NoRandom,         // the random source failed
  Internal,         // the crypto library failed
};

std::string_view describe(NoiseError error);

}  // namespace qm::noise
