#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "core/crypto/sha256.h"

namespace qm {

// The release signing key's public half as the application configuration holds it: the Base64
// text of a two-line key file whose first line is a comment and whose second is the Base64 of
// "Ed", an 8-byte key id and the 32-byte Ed25519 public key.
struct UpdatePublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

std::expected<UpdatePublicKey, std::string> read_update_public_key(std::string_view base64_file);

// A package's signature as the manifest carries it: the Base64 text of a two-line file,
//
//   quillmere update signature for version 1.9.0
//   <Base64 of "Ed", the signing key's id and the 64-byte Ed25519 signature>
//
// The signature covers "quillmere update\0", the version, "\0" and the package's SHA-256 digest,
// so it names the version it was made for: a first line changed to another version no longer
// verifies.
struct UpdateSignature {
  std::string version;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
};

inline constexpr std::string_view kSignatureLinePrefix = "quillmere update signature for version ";

std::expected<UpdateSignature, std::string> read_update_signature(std::string_view base64_file);

// The bytes a release's signature covers.
Bytes update_signed_message(std::string_view version, const Sha256Digest& package_digest);

// Tests a package's signature: made by `key` (errors "the signature was made by another key" and
// "the signature does not match the package"), naming `version` ("the signature is for version
// {}, not {}"), readable at all ("the signature is unreadable: {}").
std::expected<void, std::string> verify_update_signature(const UpdatePublicKey& key, std::string_view base64_signature,
                                                         std::string_view version,
                                                         const Sha256Digest& package_digest);

}  // namespace qm
