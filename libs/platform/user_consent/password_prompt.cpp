#include "platform/user_consent/password_prompt.h"

#include <array>

#include <openssl/crypto.h>

#include "base/log.h"
#include "base/platform_error.h"
#include "base/utf16.h"
#include "os/accounts.h"
#include "os/consent.h"
#include "os/system_errors.h"
#include "platform/user_consent/user_sid.h"

namespace qm::platform {

namespace {

constexpr std::string_view kPromptLogTarget = "quillmere_platform_windows::user_consent";
// The buffer sizes the credential calls are given, in UTF-16 units.
constexpr std::size_t kUserUnits = 514;
constexpr std::size_t kDomainUnits = 338;
constexpr std::size_t kPasswordUnits = 1024;

log::Logger& prompt_logger() { return log::get(kPromptLogTarget); }

std::string last_error_text(std::uint32_t code) {
  return os::hresult_text(hresult_from_last_error(static_cast<std::int32_t>(code)));
}

// The NUL-terminated text a credential call wrote into a fixed buffer.
template <std::size_t N>
std::u16string_view text_in(const std::array<char16_t, N>& buffer) {
  return up_to_first_zero({buffer.data(), buffer.size()});
}

enum class Attempt { kConfirmed, kWrong, kDeclined, kFailed };

// What one dialog's answer left in memory: the packed credentials the system handed over and
// the unpacked password. Both are wiped, and the packed block released, when the attempt ends.
struct HeldCredentials {
  HeldCredentials(os::Consent& c, os::SystemBuffer p) : consent(c), packed(p) {}
  HeldCredentials(const HeldCredentials&) = delete;
  HeldCredentials& operator=(const HeldCredentials&) = delete;
  ~HeldCredentials() {
    OPENSSL_cleanse(password.data(), sizeof password);
    OPENSSL_cleanse(packed.bytes.data(), packed.bytes.size());
    if (packed.handle) consent.co_task_mem_free(packed);
  }

  os::Consent& consent;
  os::SystemBuffer packed;
  std::array<char16_t, kUserUnits> user{};
  std::array<char16_t, kDomainUnits> domain{};
  std::array<char16_t, kPasswordUnits> password{};
};

// The entered name's user and domain; a name the system cannot split is the user itself.
struct SplitName {
  std::array<char16_t, kUserUnits> user{};
  std::array<char16_t, kDomainUnits> domain{};
  bool parsed = false;
};

Attempt check_logon(const ConsentSystem& system, std::u16string_view entered, std::u16string_view password) {
  SplitName split;
  split.parsed = system.consent.cred_ui_parse_user_name(entered, split.user, split.domain).has_value();
  const std::u16string_view user = split.parsed ? text_in(split.user) : entered;
  const std::u16string_view domain = split.parsed ? text_in(split.domain) : std::u16string_view();
  const bool no_domain = user.find(u'@') != std::u16string_view::npos || domain.empty();
  auto token = system.accounts.logon_user(user, no_domain ? std::nullopt : std::optional(domain), password,
                                          os::kLogon32LogonInteractive, os::kLogon32ProviderDefault);
  if (token) {
    const bool same = same_sid(token_user_sid(system.accounts, *token), process_user_sid(system.accounts));
    (void)system.accounts.close_handle(*token);
    return same ? Attempt::kConfirmed : Attempt::kWrong;
  }
  // A blank password the system refuses to log on with: the account is the user's own when its
  // id is the running process's.
  if (token.error() == os::kErrorAccountRestriction && password.empty()) {
    auto sid = system.accounts.lookup_account_name(entered);
    if (!sid) return Attempt::kWrong;
    return same_sid(std::move(*sid), process_user_sid(system.accounts)) ? Attempt::kConfirmed : Attempt::kWrong;
  }
  if (token.error() == os::kErrorLogonFailure) return Attempt::kWrong;
  prompt_logger().warn("the password could not be checked: {}", last_error_text(token.error()));
  return Attempt::kFailed;
}

Attempt try_password(const ConsentSystem& system, const os::CredUiInfo& info, std::uint32_t error_to_show) {
  auto packed = system.consent.cred_ui_prompt_for_windows_credentials(info, error_to_show, 0,
                                                                      os::kCreduiwinEnumerateCurrentUser);
  if (!packed) {
    if (packed.error() == os::kErrorCancelled) return Attempt::kDeclined;
    prompt_logger().warn("the password prompt could not be shown ({})", packed.error());
    return Attempt::kFailed;
  }
  HeldCredentials held(system.consent, *packed);
  auto unpacked = system.consent.cred_unpack_authentication_buffer(os::kCredPackProtectedCredentials, held.packed.bytes,
                                                                   held.user, held.domain, held.password);
  if (!unpacked) {
    prompt_logger().warn("the password could not be checked: {}", last_error_text(unpacked.error()));
    return Attempt::kFailed;
  }
  return check_logon(system, text_in(held.user), text_in(held.password));
}

}  // namespace

ConsentOutcome ask_password(const ConsentSystem& system, std::uint64_t owner, std::string_view message) {
  const os::CredUiInfo info{.size = 40, .parent = owner, .message = std::string(message), .caption = kConsentCaption};
  std::uint32_t error_to_show = 0;
  for (int attempt = 1;; ++attempt) {
    switch (try_password(system, info, error_to_show)) {
      case Attempt::kConfirmed:
        return ConsentOutcome::kConfirmed;
      case Attempt::kDeclined:
        return ConsentOutcome::kDeclined;
      case Attempt::kFailed:
        return ConsentOutcome::kFailed;
      case Attempt::kWrong:
        if (attempt == kPasswordAttempts) return ConsentOutcome::kDeclined;
        error_to_show = os::kErrorLogonFailure;  // the dialog says the name or password was wrong
        break;
    }
  }
}

}  // namespace qm::platform
