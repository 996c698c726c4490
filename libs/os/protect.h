#pragma once

#include <cstdint>
#include <expected>

#include "base/bytes.h"
#include "os/system_errors.h"

namespace qm::os {

inline constexpr std::uint32_t kCryptProtectUiForbidden = 0x1;

// The system's per-user data protection. Failures answer a Win32 error code, as the system call
// would leave it.
class Protect {
 public:
  virtual ~Protect() = default;
  virtual std::expected<Bytes, std::uint32_t> crypt_protect_data(ByteView data, ByteView entropy,
                                                                 std::uint32_t flags) = 0;
  virtual std::expected<Bytes, std::uint32_t> crypt_unprotect_data(ByteView blob, ByteView entropy,
                                                                   std::uint32_t flags) = 0;
};

}  // namespace qm::os
