#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/browsers/browser_names.h"

namespace qm::platform {

struct AutomationContext;

// How many browser windows' address bars a reader thread keeps at most.
inline constexpr std::size_t kPageCacheSize = 16;

// A browser's titles name the page, so they are never kept: a Chromium or Firefox family
// process, or one the browsers' list names.
bool title_withheld(std::string_view process_name);

// The site key of the page a browser window shows, read through the thread's page cache (a
// window's address bar is searched once; a cached element that no longer gives a value is
// searched again).
std::optional<std::string> page_of_field(AutomationContext& context, std::uint64_t window, BrowserFamily family);

// The innermost frame document around a field, when it lies in one of another address.
namespace frame_address {
struct NoFrame {
  bool operator==(const NoFrame&) const = default;
};
struct Address {
  std::string address;
  bool operator==(const Address&) const = default;
};
struct Unsure {
  bool operator==(const Unsure&) const = default;
};
}  // namespace frame_address
using FrameAddress = std::variant<frame_address::NoFrame, frame_address::Address, frame_address::Unsure>;

FrameAddress frame_address_of_field(AutomationContext& context, std::uint64_t field, std::uint64_t window);

// The page key a field may carry: the address bar's, unless the field sits in a frame of another
// site (or the frame cannot be told).
std::optional<std::string> page_key_with_frame_check(AutomationContext& context, std::uint64_t field,
                                                     std::uint64_t window,
                                                     const std::optional<std::string>& address_key);

// The field belongs to the browser's own interface (its bar) or to a browser-internal page.
bool is_in_browser_ui(AutomationContext& context, std::uint64_t field, std::uint64_t window);

}  // namespace qm::platform
