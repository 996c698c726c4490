#include "platform/keyring/keyring_data_protection.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "core/crypto/content_cipher.h"
#include "base/expected_macros.h"

namespace qm::platform {

namespace {

constexpr std::string_view kKeyringMagic = "QMK1";
// What the system's unwrap answers for data it can never open (as HRESULTs).
constexpr std::int32_t kInvalidData = static_cast<std::int32_t>(0x8007000Du);  // ERROR_INVALID_DATA
constexpr std::int32_t kBadKeyState = static_cast<std::int32_t>(0x8009000Bu);  // NTE_BAD_KEY_STATE

PlatformError unreadable(std::int32_t code) { return PlatformError::win32("CryptUnprotectData", code); }

PlatformError keyring_error(const KeyringFailure& failure) {
  switch (failure.kind) {
    case KeyringFailure::Kind::kLocked:
      return PlatformError::other("the session keyring is locked");
    case KeyringFailure::Kind::kAbsent:
      return PlatformError::other("the session keyring has no default keyring");
    case KeyringFailure::Kind::kDenied:
      return PlatformError::other(fmt::format("the session keyring refused the request: {}", failure.message));
    case KeyringFailure::Kind::kNoSecret:
      return unreadable(kBadKeyState);
    case KeyringFailure::Kind::kFailed:
      break;
  }
  return PlatformError::other(fmt::format("the session keyring failed: {}", failure.message));
}

}  // namespace

KeyringDataProtection::KeyringDataProtection(SecretServiceKeyring keyring, std::shared_ptr<const DataProtection> earlier)
    : keyring_(std::move(keyring)), earlier_(std::move(earlier)) {}

KeyringDataProtection::KeyringDataProtection(std::string reason, std::shared_ptr<const DataProtection> earlier)
    : reason_(std::move(reason)), earlier_(std::move(earlier)) {}

bool KeyringDataProtection::sealed_by_keyring(ByteView blob) {
  return blob.size() >= kKeyringMagic.size() && as_text(blob.first(kKeyringMagic.size())) == kKeyringMagic;
}

std::expected<Bytes, PlatformError> KeyringDataProtection::dpapi_protect(ByteView data) const {
  if (!keyring_) return earlier_->dpapi_protect(data);
  QM_ASSIGN_OR_RETURN(auto secret, keyring_->find_or_make_secret(), keyring_error);
  auto sealed = ContentCipher(secret).encrypt(data);
  if (!sealed) return std::unexpected(PlatformError::other(sealed.error().message));
  Bytes out(kKeyringMagic.begin(), kKeyringMagic.end());
  out.insert(out.end(), sealed->begin(), sealed->end());
  return out;
}

std::expected<Bytes, PlatformError> KeyringDataProtection::dpapi_unprotect(ByteView blob) const {
  if (!sealed_by_keyring(blob)) return earlier_->dpapi_unprotect(blob);
  if (!keyring_)
    return std::unexpected(PlatformError::other(
        fmt::format("it is sealed by the session keyring, which this session does not reach ({})", reason_)));
  QM_ASSIGN_OR_RETURN(auto secrets, keyring_->find_secrets(), keyring_error);
  const ByteView sealed = blob.subspan(kKeyringMagic.size());
  for (const MasterKey& secret : secrets)
    if (auto opened = ContentCipher(secret).decrypt(sealed)) return std::move(*opened);
  // The right secret may be in a keyring that is locked now.
  if (auto whole = keyring_->whole(); !whole) return std::unexpected(keyring_error(whole.error()));
  return std::unexpected(unreadable(kInvalidData));
}

}  // namespace qm::platform
