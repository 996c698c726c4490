#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "core/common/bytes.h"

namespace qm::os {

// Stand-in for the system's per-user data protection. Data is sealed under a secret kept for the
// current user under the OS root, with the caller's entropy bound in, so a blob opens only for the
// same user and entropy. Failures answer a Win32 error code, as the system call would leave it.
inline constexpr std::uint32_t kCryptProtectUiForbidden = 0x1;
inline constexpr std::uint32_t kErrorInvalidData = 13;
inline constexpr std::uint32_t kErrorAccessDenied = 5;

std::expected<Bytes, std::uint32_t> crypt_protect_data(ByteView data, ByteView entropy, std::uint32_t flags);
std::expected<Bytes, std::uint32_t> crypt_unprotect_data(ByteView blob, ByteView entropy, std::uint32_t flags);

// Makes every following call fail with `error` (as an unavailable protection service would) until
// cleared with std::nullopt.
void set_protect_failure(std::optional<std::uint32_t> error);

}  // namespace qm::os
