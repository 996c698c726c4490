#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "base/bytes.h"

namespace qm::os {

// A handle to an access token; 0 is none.
using TokenHandle = std::uint64_t;

// LogonUserW.
inline constexpr std::uint32_t kLogon32LogonInteractive = 2;
inline constexpr std::uint32_t kLogon32ProviderDefault = 0;
// OpenProcessToken.
inline constexpr std::uint32_t kTokenQuery = 0x0008;

// The computer's accounts as the security calls see them: logging on with a name and password,
// the tokens that gives, their users, and account names to security ids. Names and passwords
// cross as UTF-16, as the calls take them, so a password never needs a converted copy. A
// security id is its binary form (revision, count, authority, sub-authorities).
class Accounts {
 public:
  virtual ~Accounts() = default;
  // LogonUserW: a token for the account, or ERROR_LOGON_FAILURE for an unknown account or a
  // wrong password, ERROR_ACCOUNT_RESTRICTION for a blank password the system refuses.
  virtual std::expected<TokenHandle, std::uint32_t> logon_user(std::u16string_view user,
                                                               std::optional<std::u16string_view> domain,
                                                               std::u16string_view password, std::uint32_t logon_type,
                                                               std::uint32_t provider) = 0;
  // OpenProcessToken of the calling process.
  virtual std::expected<TokenHandle, std::uint32_t> open_process_token(std::uint32_t desired_access) = 0;
  // GetTokenInformation(TokenUser): the token's user.
  virtual std::expected<Bytes, std::uint32_t> get_token_user(TokenHandle token) const = 0;
  virtual bool close_handle(TokenHandle token) = 0;
  // LookupAccountNameW on the local system: "name" or "COMPUTER\name".
  virtual std::expected<Bytes, std::uint32_t> lookup_account_name(std::u16string_view name) = 0;
};

}  // namespace qm::os
