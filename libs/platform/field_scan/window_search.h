#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/field_scan/field_search.h"
#include "platform/field_scan/marked_fields.h"
#include "platform/field_scan/scan_pass.h"

namespace qm::os {
class Windows;
}  // namespace qm::os

namespace qm::platform {

// The window filter's kinds: leave alone, search, search as a browser window (its page first).
inline constexpr std::uint8_t kWindowKindIgnore = 0;
inline constexpr std::uint8_t kWindowKindSearch = 1;
inline constexpr std::uint8_t kWindowKindBrowser = 2;

// What searching a window in a pass needs besides the window.
struct WindowSearchContext {
  const FieldSearch& search;
  const os::Windows& windows;
  // The page-fields callable of the job; asked only for browser windows.
  std::function<std::optional<PageFieldAnswer>(std::uint64_t)> page_fields;
  // Waits while the scan is paused, before each content window.
  std::function<void()> wait_out_pause;
  // Whether the job is still the current pick's.
  std::function<bool()> job_current;
};

// Searches a window (a browser window's page and up to three content windows too) and keeps its
// fields in `cache`: replaced when found, removed when the search failed, left as they were when
// it timed out.
WindowSearchOutcome search_window_fields(const WindowSearchContext& context, std::uint64_t window, std::uint8_t kind,
                                         FieldCache& cache);

}  // namespace qm::platform
