#include "core/crypto/data_protection.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <variant>

namespace qm {

namespace {

// The answers of the system's unwrap that reject the data rather than the request.
constexpr std::int32_t kUnreadableDataCodes[] = {
    static_cast<std::int32_t>(0x8007000Du),  // ERROR_INVALID_DATA: not a blob of the service, or damaged
    static_cast<std::int32_t>(0x80090005u),  // NTE_BAD_DATA: the blob's content does not check out
    static_cast<std::int32_t>(0x8009000Bu),  // NTE_BAD_KEY_STATE: wrapped under a key this user lacks
};

}  // namespace

bool is_unreadable_wrapped_data(const PlatformError& error) {
  const auto* call = std::get_if<PlatformError::Win32>(&error.kind);
  return call && std::find(std::begin(kUnreadableDataCodes), std::end(kUnreadableDataCodes), call->code) !=
                     std::end(kUnreadableDataCodes);
}

}  // namespace qm
