#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/browsers/browser_names.h"
#include "platform/automation/ui_automation.h"

namespace qm::os {
class Windows;
}  // namespace qm::os

namespace qm::platform {

// The search's bounds: levels walked up, candidates searched, and time.
inline constexpr int kAddressBarMaxLevels = 32;
inline constexpr int kAddressBarMaxCandidates = 32;
inline constexpr std::chrono::milliseconds kAddressBarSearchLimit{500};

enum class Confirmation : std::uint8_t { kReject = 0, kAccept = 1, kGiveUp = 2 };

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

// What the searches need besides the element they start from.
struct AddressBarSearch {
  const UiAutomation& automation;
  const os::Windows& windows;
  std::uint64_t root = 0;  // the window's element
  std::uint64_t window = 0;
  BrowserFamily family = BrowserFamily::kOther;
  SteadyNow now;
};

// Whether a found element is the address bar rather than a field of the page.
Confirmation confirm_address_bar(const UiAutomation& automation, std::uint64_t root, BrowserFamily family,
                                 std::uint64_t candidate);

// The slower search that starts from the page's content windows (Chromium family only).
std::optional<std::uint64_t> find_address_bar_near_content(const AddressBarSearch& search,
                                                           const os::AutomationCondition& condition);

// The window's address-bar element for its family; none when it cannot be found.
std::optional<std::uint64_t> read_address_bar(const UiAutomation& automation, const os::Windows& windows,
                                              std::uint64_t window, BrowserFamily family, SteadyNow now);

// The address bar's text, trimmed; none when it cannot be read, is empty or is not a page
// address (an "@" with no "/" before it: a mail address or a search).
std::optional<std::string> address_bar_value(const UiAutomation& automation, std::uint64_t element);

}  // namespace qm::platform
