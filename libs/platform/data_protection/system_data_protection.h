#pragma once

#include "core/crypto/data_protection.h"

namespace qm::os {
class Protect;
}

namespace qm::platform {

// Wraps bytes with the system's per-user data protection under the program's fixed entropy
// "Quillmere.v1"; never shows a prompt. The system's output block is wiped before it goes back
// to the system, so an unwrapped key lives only in the buffer handed to the caller.
class SystemDataProtection final : public DataProtection {
 public:
  explicit SystemDataProtection(os::Protect& system) : system_(system) {}
  std::expected<Bytes, PlatformError> dpapi_protect(ByteView data) const override;
  std::expected<Bytes, PlatformError> dpapi_unprotect(ByteView blob) const override;

 private:
  os::Protect& system_;
};

}  // namespace qm::platform
