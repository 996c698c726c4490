#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "os/async_operation.h"
#include "os/geometry.h"
#include "os/system_buffer.h"

namespace qm::os {

// UserConsentVerifierAvailability.
inline constexpr std::uint32_t kAvailabilityAvailable = 0;
inline constexpr std::uint32_t kAvailabilityDeviceNotPresent = 1;
inline constexpr std::uint32_t kAvailabilityNotConfiguredForUser = 2;
inline constexpr std::uint32_t kAvailabilityDisabledByPolicy = 3;
inline constexpr std::uint32_t kAvailabilityDeviceBusy = 4;

// UserConsentVerificationResult.
inline constexpr std::uint32_t kVerificationVerified = 0;
inline constexpr std::uint32_t kVerificationDeviceNotPresent = 1;
inline constexpr std::uint32_t kVerificationNotConfiguredForUser = 2;
inline constexpr std::uint32_t kVerificationDisabledByPolicy = 3;
inline constexpr std::uint32_t kVerificationDeviceBusy = 4;
inline constexpr std::uint32_t kVerificationRetriesExhausted = 5;
inline constexpr std::uint32_t kVerificationCanceled = 6;

// The class of the window the system's consent and credential dialogs live in.
inline constexpr std::string_view kCredentialDialogClass = "Credential Dialog Xaml Host";

// CredUIPromptForWindowsCredentialsW and CredUnPackAuthenticationBufferW.
inline constexpr std::uint32_t kCreduiwinEnumerateCurrentUser = 0x200;
inline constexpr std::uint32_t kCredPackProtectedCredentials = 0x1;

// CREDUI_INFOW: what the credential dialog shows.
struct CredUiInfo {
  std::uint32_t size = 40;
  Hwnd parent = 0;
  std::string message;
  std::string caption;
};

// The system's ways of asking the person at the computer to prove they are the signed-in user:
// the consent verifier of the runtime (Windows Hello) and the credential dialog. Runtime calls
// answer HRESULTs; the credential calls answer Win32 error codes.
class Consent {
 public:
  virtual ~Consent() = default;

  // UserConsentVerifier.CheckAvailabilityAsync, through the class's activation factory.
  virtual std::expected<std::shared_ptr<AsyncOperation>, std::int32_t> check_availability_async() = 0;
  // IUserConsentVerifierInterop::RequestVerificationForWindowAsync: the dialog owned by `owner`.
  virtual std::expected<std::shared_ptr<AsyncOperation>, std::int32_t> request_verification_for_window_async(
      Hwnd owner, std::string_view message) = 0;
  // UserConsentVerifier.RequestVerificationAsync: the dialog without an owner.
  virtual std::expected<std::shared_ptr<AsyncOperation>, std::int32_t> request_verification_async(
      std::string_view message) = 0;

  // CredUIPromptForWindowsCredentialsW without input credentials or a save box: blocks until the
  // user answers; the packed credentials in a block to release with co_task_mem_free, or the
  // call's non-zero result (ERROR_CANCELLED when the user cancelled).
  virtual std::expected<SystemBuffer, std::uint32_t> cred_ui_prompt_for_windows_credentials(
      const CredUiInfo& info, std::uint32_t auth_error, std::uint32_t auth_package, std::uint32_t flags) = 0;
  // CredUnPackAuthenticationBufferW into the caller's buffers, each written NUL-terminated;
  // ERROR_INSUFFICIENT_BUFFER when one is too small.
  virtual std::expected<void, std::uint32_t> cred_unpack_authentication_buffer(std::uint32_t flags, ByteView packed,
                                                                              std::span<char16_t> user,
                                                                              std::span<char16_t> domain,
                                                                              std::span<char16_t> password) = 0;
  // CredUIParseUserNameW: "DOMAIN\user" splits; a "user@domain" name is the user with no
  // domain; a bare name is ERROR_INVALID_ACCOUNT_NAME.
  virtual std::expected<void, std::uint32_t> cred_ui_parse_user_name(std::u16string_view name,
                                                                     std::span<char16_t> user,
                                                                     std::span<char16_t> domain) = 0;
  virtual void co_task_mem_free(SystemBuffer buffer) = 0;
};

}  // namespace qm::os
