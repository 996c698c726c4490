#include "core/crypto/data_protection.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <variant>

namespace qm {

namespace {

// The answers of the system's unwrap that reject the data rather than the request.
constexpr std::uint32_t kUnreadableDataCodes[] = {
    0x8007000D,  // ERROR_INVALID_DATA: not a blob of the service, or damaged
    0x80090005,  // NTE_BAD_DATA: the blob's content does not check out
    0x8009000B,  // NTE_BAD_KEY_STATE: wrapped under a key this user does not hold (another user)
};

}  // namespace

bool is_unreadable_wrapped_data(const PlatformError& error) {
  const auto* call = std::get_if<PlatformError::WindowsCall>(&error.kind);
  return call && std::find(std::begin(kUnreadableDataCodes), std::end(kUnreadableDataCodes), call->code) !=
                     std::end(kUnreadableDataCodes);
}

}  // namespace qm
