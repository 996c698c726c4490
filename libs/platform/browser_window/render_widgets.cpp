#include "platform/browser_window/render_widgets.h"

#include <algorithm>

#include "os/windows.h"

namespace qm::platform {

namespace {

// GetClassNameW's buffer: 128 units with the terminating NUL.
constexpr std::size_t kClassNameUnits = 127;

// The longest prefix of valid UTF-8 `text` that fits in `units` UTF-16 code units.
std::string fit_utf16(const std::string& text, std::size_t units) {
  std::size_t used = 0, end = 0;
  while (end < text.size()) {
    const auto lead = static_cast<unsigned char>(text[end]);
    const std::size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::size_t need = bytes == 4 ? 2 : 1;  // beyond the basic plane: a surrogate pair
    if (used + need > units) break;
    used += need;
    end += bytes;
  }
  return text.substr(0, std::min(end, text.size()));
}

}  // namespace

std::string window_class_name(const os::Windows& windows, std::uint64_t window) {
  auto name = windows.get_class_name(window);
  return name ? fit_utf16(*name, kClassNameUnits) : std::string();
}

std::vector<std::uint64_t> collect_render_widgets(const os::Windows& windows, std::uint64_t parent) {
  std::vector<std::uint64_t> widgets;
  for (os::Hwnd child : windows.enum_child_windows(parent)) {
    if (widgets.size() == kMaxRenderWidgets) break;
    if (windows.is_window_visible(child) && window_class_name(windows, child) == kRenderWidgetClass)
      widgets.push_back(child);
  }
  return widgets;
}

}  // namespace qm::platform
