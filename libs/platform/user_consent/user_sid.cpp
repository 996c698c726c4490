#include "platform/user_consent/user_sid.h"

#include "os/accounts.h"

namespace qm::platform {

std::optional<Bytes> token_user_sid(os::Accounts& accounts, std::uint64_t token) {
  auto sid = accounts.get_token_user(token);
  if (!sid || sid->empty()) return std::nullopt;
  return std::move(*sid);
}

std::optional<Bytes> process_user_sid(os::Accounts& accounts) {
  auto token = accounts.open_process_token(os::kTokenQuery);
  if (!token) return std::nullopt;
  auto sid = token_user_sid(accounts, *token);
  (void)accounts.close_handle(*token);
  return sid;
}

bool same_sid(const std::optional<Bytes>& a, const std::optional<Bytes>& b) { return a && b && *a == *b; }

}  // namespace qm::platform
