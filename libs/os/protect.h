#pragma once

#include <cstdint>
#include <expected>

#include "base/bytes.h"
#include "os/system_errors.h"
#include "os/system_buffer.h"

namespace qm::os {

inline constexpr std::uint32_t kCryptProtectUiForbidden = 0x1;
// NCRYPT_SILENT_FLAG: the call never asks the user.
inline constexpr std::uint32_t kNcryptSilentFlag = 0x40;
// NTE_BAD_DATA and NTE_DECRYPTION_FAILURE, as NCryptUnprotectSecret answers them.
inline constexpr std::int32_t kNteBadData = static_cast<std::int32_t>(0x80090005u);
inline constexpr std::int32_t kNteDecryptionFailure = static_cast<std::int32_t>(0x80090330u);

// The system's per-user data protection. The output is a block the system allocated; the
// caller releases it with LocalFree. Failures answer a Win32 error code, as the system call
// would leave it.
class Protect {
 public:
  virtual ~Protect() = default;
  virtual std::expected<SystemBuffer, std::uint32_t> crypt_protect_data(ByteView data, ByteView entropy,
                                                                        std::uint32_t flags) = 0;
  virtual std::expected<SystemBuffer, std::uint32_t> crypt_unprotect_data(ByteView blob, ByteView entropy,
                                                                          std::uint32_t flags) = 0;
  // NCryptUnprotectSecret without a descriptor, memory parameters or window: the plain bytes of
  // data the system protected for the signed-in user, or the failing status (negative); another
  // user's data is refused.
  virtual std::expected<SystemBuffer, std::int32_t> ncrypt_unprotect_secret(ByteView blob, std::uint32_t flags) = 0;
  // LocalFree, for the blocks the calls above return.
  virtual void local_free(SystemBuffer buffer) = 0;
};

}  // namespace qm::os
