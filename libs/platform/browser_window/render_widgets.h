#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qm::os {
class Windows;
}  // namespace qm::os

namespace qm::platform {

// The class of the child window a Chromium-family browser draws the page into.
inline constexpr const char* kRenderWidgetClass = "Chrome_RenderWidgetHostHWND";
inline constexpr std::size_t kMaxRenderWidgets = 3;

// A window's class name as GetClassNameW reads it into 128 units; empty when it cannot be read.
std::string window_class_name(const os::Windows& windows, std::uint64_t window);

// Up to three visible render widgets among the descendants of `parent`, in enumeration order.
std::vector<std::uint64_t> collect_render_widgets(const os::Windows& windows, std::uint64_t parent);

}  // namespace qm::platform
