#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "base/platform_error.h"

namespace qm::os {
class Icons;
class Windows;
}  // namespace qm::os

namespace qm::platform {

using IconHandle = std::uint64_t;

// The mark's gradient: start red, green, blue, then end red, green, blue.
struct MarkColours {
  std::array<std::uint8_t, 6> bytes{};
  friend auto operator<=>(const MarkColours&, const MarkColours&) = default;
};

// Square RGBA pixels (straight alpha, rows from the top) as an icon the caller owns.
std::expected<IconHandle, PlatformError> make_hicon(os::Icons& icons, std::uint32_t size,
                                                    std::span<const std::uint8_t> rgba);

// The icons of the program's windows and tray, kept for reuse: the executable's own icon per
// size, and the mark drawn in the two most recently asked colour pairs, per size. Callers only
// lend these handles to windows. An icon whose colours fall out of use is destroyed only once
// none of the program's windows shows it any more (checked at each later request), so no window
// is left showing a destroyed icon.
class IconHandles {
 public:
  IconHandles(os::Icons& icons, os::Windows& windows) : icons_(icons), windows_(windows) {}

  std::expected<IconHandle, PlatformError> load_app_icon_resource(std::uint32_t size);
  std::expected<IconHandle, PlatformError> mark_icon(std::int32_t size, MarkColours colours);

  // Evicted icons still shown by a window, waiting to be destroyed.
  std::size_t retired_icons() const;

 private:
  bool shown_by_a_window(IconHandle icon) const;
  void destroy_unshown();

  os::Icons& icons_;
  os::Windows& windows_;
  std::mutex resource_mutex_;
  std::map<std::uint32_t, IconHandle> resource_icons_;
  mutable std::mutex mark_mutex_;
  std::vector<MarkColours> recent_;
  std::map<std::pair<std::int32_t, MarkColours>, IconHandle> mark_icons_;
  std::vector<IconHandle> retired_;
};

}  // namespace qm::platform
