#pragma once

#include <cstdint>
#include <expected>

namespace qm::os {
class AsyncOperation;
}

namespace qm::platform {

// Waits, without a time limit, for a runtime operation: its status once, and while it still
// runs a completion handler that only signals an event the caller waits for; then its result.
// An error at any point is the operation's error (an HRESULT).
std::expected<std::uint32_t, std::int32_t> wait_async_operation(os::AsyncOperation& operation);

}  // namespace qm::platform
