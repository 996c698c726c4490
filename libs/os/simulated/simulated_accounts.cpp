#include "os/simulated/simulated_accounts.h"

#include "base/ascii.h"
#include "base/random.h"
#include "base/utf16.h"
#include "os/simulated/desktop.h"
#include "os/system_errors.h"

namespace qm::os {

namespace {

constexpr std::string_view kComputerName = "QUILLMERE-PC";

void put_le32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// S-1-5-21-<machine>-<rid>, in its binary form.
Bytes local_account_sid(const std::uint32_t (&machine)[3], std::uint32_t rid) {
  Bytes sid = {1, 5, 0, 0, 0, 0, 0, 5};
  put_le32(sid, 21);
  for (std::uint32_t part : machine) put_le32(sid, part);
  put_le32(sid, rid);
  return sid;
}

}  // namespace

SimulatedAccounts::SimulatedAccounts(Desktop& desktop) : desktop_(desktop) {
  fill_random({reinterpret_cast<std::uint8_t*>(machine_), sizeof machine_});
}

std::string SimulatedAccounts::computer_name() const { return std::string(kComputerName); }

bool SimulatedAccounts::local_domain(std::string_view domain) const {
  return domain.empty() || domain == "." || equals_ascii_ci(domain, kComputerName);
}

SimulatedAccounts::Account& SimulatedAccounts::account_locked(std::string_view name) {
  auto key = ascii_lower(name);
  auto it = accounts_.find(key);
  if (it == accounts_.end()) it = accounts_.emplace(key, Account{local_account_sid(machine_, next_rid_++), std::nullopt, false}).first;
  return it->second;
}

const SimulatedAccounts::Account* SimulatedAccounts::find_locked(std::string_view name) const {
  auto it = accounts_.find(ascii_lower(name));
  return it == accounts_.end() ? nullptr : &it->second;
}

TokenHandle SimulatedAccounts::issue_locked(const Bytes& sid) {
  TokenHandle token = next_token_;
  next_token_ += 4;
  tokens_.emplace(token, sid);
  return token;
}

std::expected<TokenHandle, std::uint32_t> SimulatedAccounts::logon_user(std::u16string_view user,
                                                                       std::optional<std::u16string_view> domain,
                                                                       std::u16string_view password,
                                                                       std::uint32_t logon_type, std::uint32_t provider) {
  if (logon_type != kLogon32LogonInteractive || provider != kLogon32ProviderDefault)
    return std::unexpected(kErrorInvalidParameter);
  std::string name = utf8_from_utf16(user);
  std::string domain_name = domain ? utf8_from_utf16(*domain) : std::string();
  // A name in the form user@domain carries its domain itself.
  if (auto at = name.find('@'); at != std::string::npos && !domain) {
    domain_name = name.substr(at + 1);
    name.resize(at);
  }
  const std::string current = desktop_.current_user();
  std::lock_guard lock(mutex_);
  ++logon_attempts_;
  account_locked(current);  // the signed-in user always has an account, whoever it is now
  if (!local_domain(domain_name)) return std::unexpected(kErrorLogonFailure);
  const Account* account = find_locked(name);
  if (!account || !account->password) return std::unexpected(kErrorLogonFailure);
  if (*account->password != password) return std::unexpected(kErrorLogonFailure);
  if (account->disabled) return std::unexpected(kErrorAccountDisabled);
  if (password.empty() && blank_refused_) return std::unexpected(kErrorAccountRestriction);
  return issue_locked(account->sid);
}

std::expected<TokenHandle, std::uint32_t> SimulatedAccounts::open_process_token(std::uint32_t desired_access) {
  if (desired_access == 0) return std::unexpected(kErrorAccessDenied);
  const std::string current = desktop_.current_user();
  std::lock_guard lock(mutex_);
  return issue_locked(account_locked(current).sid);
}

std::expected<Bytes, std::uint32_t> SimulatedAccounts::get_token_user(TokenHandle token) const {
  std::lock_guard lock(mutex_);
  auto it = tokens_.find(token);
  if (it == tokens_.end()) return std::unexpected(kErrorInvalidHandle);
  return it->second;
}

bool SimulatedAccounts::close_handle(TokenHandle token) {
  std::lock_guard lock(mutex_);
  return tokens_.erase(token) > 0;
}

std::expected<Bytes, std::uint32_t> SimulatedAccounts::lookup_account_name(std::u16string_view name) {
  std::string text = utf8_from_utf16(name);
  std::string_view account = text;
  if (auto slash = account.find('\\'); slash != std::string_view::npos) {
    std::string_view domain = account.substr(0, slash);
    if (domain.empty() || domain == "." || !local_domain(domain)) return std::unexpected(kErrorNoneMapped);
    account = account.substr(slash + 1);
  } else if (auto at = account.find('@'); at != std::string_view::npos) {
    // "name@COMPUTER", the form the credential dialog also takes.
    std::string_view domain = account.substr(at + 1);
    if (domain.empty() || !local_domain(domain)) return std::unexpected(kErrorNoneMapped);
    account = account.substr(0, at);
  }
  const std::string current = desktop_.current_user();
  std::lock_guard lock(mutex_);
  if (equals_ascii_ci(account, current)) return account_locked(current).sid;
  const Account* found = find_locked(account);
  if (!found) return std::unexpected(kErrorNoneMapped);
  return found->sid;
}

void SimulatedAccounts::set_password(std::string_view account, std::string_view password) {
  std::lock_guard lock(mutex_);
  account_locked(account).password = utf16_from_utf8(password);
}

void SimulatedAccounts::set_disabled(std::string_view account, bool disabled) {
  std::lock_guard lock(mutex_);
  account_locked(account).disabled = disabled;
}

void SimulatedAccounts::set_blank_password_logons_refused(bool refused) {
  std::lock_guard lock(mutex_);
  blank_refused_ = refused;
}

Bytes SimulatedAccounts::sid_of(std::string_view account) {
  std::lock_guard lock(mutex_);
  return account_locked(account).sid;
}

std::size_t SimulatedAccounts::logon_attempts() const {
  std::lock_guard lock(mutex_);
  return logon_attempts_;
}

std::size_t SimulatedAccounts::open_tokens() const {
  std::lock_guard lock(mutex_);
  return tokens_.size();
}

}  // namespace qm::os
