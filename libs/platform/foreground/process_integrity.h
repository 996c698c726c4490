#pragma once

#include <cstdint>
#include <optional>

namespace qm::os {
class Processes;
}

namespace qm::platform {

// The mandatory integrity level of a process's token (0x2000 medium, 0x3000 high ...); none
// when any step fails. Every handle opened on the way is closed.
std::optional<std::uint32_t> process_integrity_level(os::Processes& processes, std::uint32_t process_id);
// The same for an open process handle, whose token is opened for querying.
std::optional<std::uint32_t> integrity_level_of_token(os::Processes& processes, std::uint64_t process);

}  // namespace qm::platform
