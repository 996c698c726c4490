#include "sync_protocol/pairing/pairing_error.h"

namespace qm::sync_protocol {

std::string PairingError::text() const {
  switch (kind) {
    case Kind::NoiseFailure: return std::string(noise::describe(noise));
    case Kind::CodeMismatch: return "the pairing code did not match";
    case Kind::Unreadable: return "a pairing message could not be read";
    case Kind::AfterEnd: return "a pairing message came after the pairing ended";
    case Kind::NoRandom: return "no random numbers available";
  }
  return "a pairing message could not be read";
}

}  // namespace qm::sync_protocol
