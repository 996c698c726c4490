#pragma once

#include <cstdint>
#include <string_view>

#include "platform/user_consent/user_consent.h"

namespace qm::platform {

inline constexpr int kPasswordAttempts = 5;

// The credential dialog for the current account, owned by `owner`, until the user cancels,
// enters the account's password, or gets it wrong five times. The entered password is wiped
// from every buffer that held it after each attempt, whichever way the attempt ended.
ConsentOutcome ask_password(const ConsentSystem& system, std::uint64_t owner, std::string_view message);

}  // namespace qm::platform
