#pragma once

#include <cstdint>
#include <expected>

#include "base/bytes.h"
#include "os/system_errors.h"
#include "os/system_buffer.h"

namespace qm::os {

inline constexpr std::uint32_t kCryptProtectUiForbidden = 0x1;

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
  // LocalFree, for the blocks the calls above return.
  virtual void local_free(SystemBuffer buffer) = 0;
};

}  // namespace qm::os
