#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/crypto/data_protection.h"
#include "platform/keyring/secret_service_keyring.h"

namespace qm::platform {

// The data protection of a desktop session with a keyring: bytes are sealed under the data
// folder's secret in the session keyring (AES-256-GCM; the blob is "QMK1" followed by a content
// cipher blob), so that a copy of the home folder alone never opens them. Blobs of the earlier
// seal (whatever does not begin with "QMK1") are still unsealed by it, so a key sealed before the
// keyring was used stays readable.
//
// Unsealing fails, as the system's unwrap does for such data, with "CryptUnprotectData" and
// ERROR_INVALID_DATA when the blob is damaged or no secret of the folder opens it, and with
// NTE_BAD_KEY_STATE when the keyring, whole and unlocked, holds no secret for the folder (the
// item was deleted): such a blob can never be opened again. Everything that may pass (a locked
// keyring, none at all, a refusal, a failing service) is a plain message instead, so that
// start-up stops and moves nothing. Nothing here asks the user anything.
class KeyringDataProtection final : public DataProtection {
 public:
  // Seals through `keyring`.
  KeyringDataProtection(SecretServiceKeyring keyring, std::shared_ptr<const DataProtection> earlier);
  // Seals with `earlier`, for a session without a keyring; a blob sealed through the keyring
  // then fails as unreachable, with `reason`.
  KeyringDataProtection(std::string reason, std::shared_ptr<const DataProtection> earlier);

  std::expected<Bytes, PlatformError> dpapi_protect(ByteView data) const override;
  std::expected<Bytes, PlatformError> dpapi_unprotect(ByteView blob) const override;

  // Whether `blob` was sealed through a keyring (else by the earlier seal).
  static bool sealed_by_keyring(ByteView blob);

 private:
  std::optional<SecretServiceKeyring> keyring_;
  std::string reason_;
  std::shared_ptr<const DataProtection> earlier_;
};

}  // namespace qm::platform
