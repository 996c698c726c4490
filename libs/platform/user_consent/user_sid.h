#pragma once

#include <cstdint>
#include <optional>

#include "base/bytes.h"

namespace qm::os {
class Accounts;
}

namespace qm::platform {

// The security id of a token's user; none when the token cannot be read.
std::optional<Bytes> token_user_sid(os::Accounts& accounts, std::uint64_t token);
// The user of the running process, through its own token opened for querying.
std::optional<Bytes> process_user_sid(os::Accounts& accounts);
// Equal bytes and length; a missing id never equals anything.
bool same_sid(const std::optional<Bytes>& a, const std::optional<Bytes>& b);

}  // namespace qm::platform
