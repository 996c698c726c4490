#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "core/bundle/bundle.h"
#include "core/bundle/transfer_error.h"

namespace qm {

// An export file: a 51-byte header (magic "QUILLMERE", version, kdf, Argon2id's memory cost in
// KiB, passes and lanes as 32-bit little-endian numbers, salt, nonce), then the bundle's compact
// JSON sealed with AES-256-GCM under the header as associated data, then the 16-byte tag.
inline constexpr std::string_view kExportMagic = "QUILLMERE";
inline constexpr std::string_view kExportExtension = "quillmere";
inline constexpr std::size_t kExportHeaderSize = 51;
inline constexpr std::size_t kExportSaltSize = 16;
inline constexpr std::size_t kExportNonceSize = 12;
inline constexpr std::size_t kExportTagSize = 16;

using ExportKey = std::array<std::uint8_t, 32>;

// Argon2id's costs. A new export uses the defaults; opening takes the header's, up to 1 GiB, 16
// passes and 16 lanes.
struct ExportCosts {
  std::uint32_t memory_kib = 65536;
  std::uint32_t passes = 3;
  std::uint32_t lanes = 1;
  bool operator==(const ExportCosts&) const = default;
};

// The password's length in Unicode scalar values, as the minimum counts it.
std::size_t password_scalar_count(std::string_view password);

// Argon2id (version 0x13) of the password's bytes exactly as typed, the salt and the costs; no
// secret, no associated data. Fails with the derivation's own description.
std::expected<ExportKey, std::string> derive_export_key(std::string_view password, ByteView salt,
                                                        const ExportCosts& costs);

// Opens `sealed` (ciphertext, then the 16-byte tag) under the key, the nonce and the header as
// associated data; none on any failure, a content shorter than the tag included.
std::optional<Bytes> export_bundle_decrypt(const ExportKey& key, ByteView nonce, ByteView sealed, ByteView header);

// The whole file for the bundle under the password: a fresh salt and nonce each call, version 2
// when a clip is offered in a field of another program, else 1. PasswordTooShort before any work
// for fewer than 8 scalar values; Unreadable when the derivation or the sealing fails. `costs` are
// the defaults but where a test needs a file of other costs.
std::expected<Bytes, TransferError> export_bundle_write(const Bundle& bundle, std::string_view password,
                                                        const ExportCosts& costs = {});

// The costs of a file's header once its size, magic, version, kdf and limits pass; the first of
// those checks that fails decides the error, as export_file_open gives it.
std::expected<ExportCosts, TransferError> read_export_header(ByteView content);

// The bundle of a file's content, checked in this order: the size and magic (NotAnExport), a
// version above 2 (TooNew), version 0 or another kdf (NotAnExport), costs above the limits or
// refused by the derivation (NotAnExport), the sealing (WrongPassword), the JSON (Unreadable with
// the reader's description and position). No password rule applies.
std::expected<Bundle, TransferError> export_file_open(ByteView content, std::string_view password);

}  // namespace qm
