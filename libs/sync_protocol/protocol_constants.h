#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The fixed values of the sync protocol that every device must agree on. Changing any of them
// makes this build unable to talk to, or pair with, devices built before the change.
namespace qm::sync_protocol {

// The prologue of every session handshake and the pairing label (the SPAKE2 identity and the
// pairing handshake's prologue): 25 ASCII bytes each, and different, so that a pairing message can
// never be taken for a session one.
inline constexpr std::string_view kSessionPrologue = "quillmere sync session v1";
inline constexpr std::string_view kPairingLabel = "quillmere sync pairing v1";
static_assert(kSessionPrologue.size() == 25 && kPairingLabel.size() == 25);
static_assert(kSessionPrologue != kPairingLabel);

// The sync protocol this side speaks, and the oldest one it still accepts from a peer.
inline constexpr std::uint16_t kProtocolVersion = 10;
inline constexpr std::uint16_t kMinProtocolVersion = 6;

// The symmetric SPAKE2 variant over Ed25519, with the constants of the SPAKE2 implementation the
// peers use (python-spake2's symmetric mode): S is the point made from the seed "symmetric".
inline constexpr std::array<std::uint8_t, 32> kSpake2PointS = {
    0x6f, 0x00, 0xda, 0xe8, 0x7c, 0x1b, 0xe1, 0xa7, 0x3b, 0x59, 0x22, 0xef, 0x43, 0x1c, 0xd8, 0xf5,
    0x78, 0x79, 0x56, 0x9c, 0x22, 0x2d, 0x22, 0xb1, 0xcd, 0x71, 0xe8, 0x54, 0x6a, 0xb8, 0xe6, 0xf1};
// The HKDF-SHA-256 info that maps a password to its scalar, and the letter every message starts with.
inline constexpr std::string_view kSpake2PasswordInfo = "SPAKE2 pw";
inline constexpr std::uint8_t kSpake2SymmetricPrefix = 0x53;  // 'S'

// The prefixes the wake service puts on a phone's wake handle: two lowercase letters and an
// underscore before the handle's id and before its ring secret.
inline constexpr std::string_view kWakeIdPrefix = "wk_";
inline constexpr std::string_view kWakeSecretPrefix = "rs_";
static_assert(kWakeIdPrefix.size() == 3 && kWakeSecretPrefix.size() == 3);

}  // namespace qm::sync_protocol
