#pragma once

#include <string>

#include "sync_protocol/noise/noise_error.h"

namespace qm::sync_protocol {

// The failure of a pairing; the node shows its text inside its own failure.
struct PairingError {
  enum class Kind { NoiseFailure, CodeMismatch, Unreadable, AfterEnd, NoRandom };

  Kind kind = Kind::Unreadable;
  noise::NoiseError noise = noise::NoiseError::Internal;  // NoiseFailure

  static PairingError noise_failure(noise::NoiseError error) { return {Kind::NoiseFailure, error}; }
  static PairingError code_mismatch() { return {Kind::CodeMismatch}; }
  static PairingError unreadable() { return {Kind::Unreadable}; }
  static PairingError after_end() { return {Kind::AfterEnd}; }
  static PairingError no_random() { return {Kind::NoRandom}; }

  // The Noise failure's text, "the pairing code did not match", "a pairing message could not be
  // read", "a pairing message came after the pairing ended", "no random numbers available".
  std::string text() const;
  bool operator==(const PairingError&) const = default;
};

}  // namespace qm::sync_protocol
