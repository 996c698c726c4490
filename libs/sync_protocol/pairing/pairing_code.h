#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>

#include "sync_protocol/noise/noise_primitives.h"
#include "sync_protocol/pairing/pairing_error.h"

namespace qm::sync_protocol {

// The secret of an offer shown as a link or QR code: 16 random bytes and their text, base32
// (RFC 4648 bit order) in lowercase without padding, always 26 characters.
struct PairingCode {
  std::array<std::uint8_t, 16> raw{};
  std::string text;
  bool operator==(const PairingCode&) const = default;
};

PairingCode pairing_code_from_raw(const std::array<std::uint8_t, 16>& raw);
// A new code from the random source; NoRandom when it fails.
std::expected<PairingCode, PairingError> new_pairing_code(const noise::RandomSource& random = noise::system_random);

}  // namespace qm::sync_protocol
