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

// Whether a failed unwrap says the wrapped data itself can never be unwrapped for this user
// (damaged, or wrapped for another user), as opposed to the service failing this time (access
// denied, unavailable, busy), after which the same data may unwrap at the next start.
bool is_unreadable_wrapped_data(const PlatformError& error);

}  // namespace qm
