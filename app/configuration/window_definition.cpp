#include "app/configuration/window_definition.h"

namespace qm::app {

const std::array<WindowDefinition, 4> kWindowDefinitions = {{
    {.label = "popup", .initial_size = {400, 530}, .min_size = WindowSize{400, 220}, .always_on_top = true,
     .skip_taskbar = true, .shadow = true},
    {.label = "settings", .initial_size = {1240, 720}, .min_size = WindowSize{900, 540}, .centred = true,
     .resizable = true, .focused = true, .focusable = true, .shadow = true},
    {.label = "notice", .initial_size = {412, 140}, .always_on_top = true, .skip_taskbar = true},
    {.label = "queue", .initial_size = {360, 162}, .always_on_top = true, .skip_taskbar = true},
}};

const WindowDefinition* find_window_definition(std::span<const WindowDefinition> windows, std::string_view label) {
  for (const auto& w : windows)
    if (w.label == label) return &w;
  return nullptr;
}

}  // namespace qm::app
