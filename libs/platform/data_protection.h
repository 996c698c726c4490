#pragma once

#include "core/crypto/data_protection.h"

namespace qm::platform {

// Wraps bytes with the system's per-user data protection under the program's fixed entropy
// "Quillmere.v1"; never shows a prompt.
class SystemDataProtection final : public DataProtection {
 public:
  std::expected<Bytes, PlatformError> dpapi_protect(ByteView data) const override;
  std::expected<Bytes, PlatformError> dpapi_unprotect(ByteView blob) const override;
};

}  // namespace qm::platform
