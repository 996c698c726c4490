#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "os/accounts.h"

namespace qm::os {

class Desktop;

// The local accounts of the simulated computer. The signed-in user (the desktop's current user)
// always has an account; others exist once a test mentions them. Passwords are state a test
// sets: an account whose password no test set has one that no entry matches, so nothing logs
// on by a password built into the stand-in. The calls answer as the system does:
// - an unknown account, a wrong entry, or an empty entry for an account with a password:
//   ERROR_LOGON_FAILURE;
// - an empty entry for an account whose password really is blank: ERROR_ACCOUNT_RESTRICTION
//   while the system refuses blank-password logons (as it does by default), else a token;
// - a disabled account with the right password: ERROR_ACCOUNT_DISABLED.
class SimulatedAccounts final : public Accounts {
 public:
  explicit SimulatedAccounts(Desktop& desktop);

  std::expected<TokenHandle, std::uint32_t> logon_user(std::u16string_view user, std::optional<std::u16string_view> domain,
                                                       std::u16string_view password, std::uint32_t logon_type,
                                                       std::uint32_t provider) override;
  std::expected<TokenHandle, std::uint32_t> open_process_token(std::uint32_t desired_access) override;
  std::expected<Bytes, std::uint32_t> get_token_user(TokenHandle token) const override;
  bool close_handle(TokenHandle token) override;
  std::expected<Bytes, std::uint32_t> lookup_account_name(std::u16string_view name) override;

  // The computer's name, the domain of its local accounts.
  std::string computer_name() const;
  // The account's password; an empty one makes it an account without a password.
  void set_password(std::string_view account, std::string_view password);
  void set_disabled(std::string_view account, bool disabled);
  void set_blank_password_logons_refused(bool refused);
  // The account's security id.
  Bytes sid_of(std::string_view account);
  std::size_t logon_attempts() const;
  std::size_t open_tokens() const;

 private:
  struct Account {
    Bytes sid;
    std::optional<std::u16string> password;  // none: set by no test
    bool disabled = false;
  };
  Account& account_locked(std::string_view name);
  const Account* find_locked(std::string_view name) const;
  bool local_domain(std::string_view domain) const;
  TokenHandle issue_locked(const Bytes& sid);

  Desktop& desktop_;
  mutable std::mutex mutex_;
  std::map<std::string, Account> accounts_;  // by name in lower case
  std::map<TokenHandle, Bytes> tokens_;
  std::uint32_t machine_[3];
  std::uint32_t next_rid_ = 1001;
  TokenHandle next_token_ = 0x1a4;
  std::size_t logon_attempts_ = 0;
  bool blank_refused_ = true;
};

}  // namespace qm::os
