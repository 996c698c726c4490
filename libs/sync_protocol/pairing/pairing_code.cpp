#include "sync_protocol/pairing/pairing_code.h"

#include <string_view>

namespace qm::sync_protocol {
namespace {

constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz234567";

}  // namespace

PairingCode pairing_code_from_raw(const std::array<std::uint8_t, 16>& raw) {
  PairingCode code{raw, {}};
  code.text.reserve(26);
  std::uint32_t bits = 0;
  int held = 0;
  for (std::uint8_t byte : raw) {
    bits = (bits << 8) | byte;
    held += 8;
    while (held >= 5) {
      held -= 5;
      code.text.push_back(kAlphabet[(bits >> held) & 31]);
    }
  }
  // The last character: the 3 bits left over, then two zero bits.
  if (held > 0) code.text.push_back(kAlphabet[(bits << (5 - held)) & 31]);
  return code;
}

std::expected<PairingCode, PairingError> new_pairing_code(const noise::RandomSource& random) {
  std::array<std::uint8_t, 16> raw{};
  if (!random || !random(raw)) return std::unexpected(PairingError::no_random());
  return pairing_code_from_raw(raw);
}

}  // namespace qm::sync_protocol
