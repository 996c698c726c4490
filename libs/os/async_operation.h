#pragma once

#include <cstdint>
#include <expected>
#include <functional>

namespace qm::os {

// AsyncStatus.
inline constexpr std::uint32_t kAsyncStarted = 0;
inline constexpr std::uint32_t kAsyncCompleted = 1;
inline constexpr std::uint32_t kAsyncCanceled = 2;
inline constexpr std::uint32_t kAsyncError = 3;

// An asynchronous operation of the system's runtime that yields one enumeration value: its
// status, one completion handler (called once the operation ended, at once when it already has),
// and its result or the HRESULT it ended with.
class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;
  virtual std::expected<std::uint32_t, std::int32_t> status() = 0;
  virtual std::expected<void, std::int32_t> set_completed(std::function<void()> handler) = 0;
  virtual std::expected<std::uint32_t, std::int32_t> get_results() = 0;
};

}  // namespace qm::os
