#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/automation/address_bar.h"

namespace qm::os {
class Com;
}  // namespace qm::os

namespace qm::platform {

// The time-outs every automation call of the lookup gets.
inline constexpr std::uint32_t kAddressBarCallTimeoutMs = 400;

// Which web page a browser window shows, read from its address bar. Any thread that can take a
// single-threaded apartment for the call may ask; each call makes and releases its own
// automation object. `now` is the monotonic clock the content search's time limit is taken on.
class PageAddressReader {
 public:
  PageAddressReader(os::Com& com, os::Automation& automation, const os::Windows& windows, SteadyNow now)
      : com_(com), automation_(automation), windows_(windows), now_(std::move(now)) {}

  // None for a process that is no browser, no window, or any failure or time-out on the way.
  std::optional<std::string> page_address_of_window(std::optional<std::uint64_t> window,
                                                    std::string_view process_name) const;

 private:
  os::Com& com_;
  os::Automation& automation_;
  const os::Windows& windows_;
  SteadyNow now_;
};

}  // namespace qm::platform
