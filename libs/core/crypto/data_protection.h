#pragma once

#include <expected>

#include "base/bytes.h"
#include "base/platform_error.h"

namespace qm {

// The per-user data protection that wraps the master key. Implemented by the platform services.
class DataProtection {
 public:
  virtual ~DataProtection() = default;
  virtual std::expected<Bytes, PlatformError> dpapi_protect(ByteView data) const = 0;
  virtual std::expected<Bytes, PlatformError> dpapi_unprotect(ByteView blob) const = 0;
};

}  // namespace qm
