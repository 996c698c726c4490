#pragma once

#include <cstddef>
#include <string>

#include "sync_protocol/noise/noise_error.h"

namespace qm::sync_protocol {

// The failure of every session operation: the handshake and the transport.
struct SessionError {
  enum class Kind { NotPaired, Unreadable, TooLarge, Broken, NoiseFailure };

  Kind kind = Kind::Broken;
  std::size_t size = 0;                               // TooLarge
  noise::NoiseError noise = noise::NoiseError::Internal;  // NoiseFailure

  static SessionError not_paired() { return {Kind::NotPaired}; }
  static SessionError unreadable() { return {Kind::Unreadable}; }
  static SessionError too_large(std::size_t size) { return {Kind::TooLarge, size}; }
  static SessionError broken() { return {Kind::Broken}; }
  static SessionError noise_failure(noise::NoiseError error) { return {Kind::NoiseFailure, 0, error}; }

  // "the device is not paired with this one", "a message could not be read", "a message of {}
  // bytes is over the limit of 33554432", "the session is broken", or the Noise failure's text.
  std::string text() const;
  bool operator==(const SessionError&) const = default;
};

}  // namespace qm::sync_protocol
