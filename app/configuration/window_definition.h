#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace qm::app {

// The four windows, in the order they are created. "settings" is the main window.
inline constexpr std::array<std::string_view, 4> kWindowLabels = {"popup", "settings", "notice", "queue"};

// A size in device-independent pixels.
struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

// How one window is made. What is the same for all four windows is given once, as defaults.
struct WindowDefinition {
  std::string_view label;
  WindowSize initial_size;
  std::optional<WindowSize> min_size = std::nullopt;
  bool centred = false;
  bool resizable = false;
  bool focused = false;        // focused when it is created
  bool focusable = false;      // can take the keyboard focus at all
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = false;         // the system's drop shadow

  std::string_view page = "index.html";
  std::string_view title = "Quillmere";
  bool created_by_shell = false;  // start-up creates every window itself
  bool visible = false;           // shown later by the code that owns it
  bool decorations = false;       // the page draws its own title bar
  bool transparent = true;        // what shows is what the page paints
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool shell_handles_file_drops = true;
  bool autofill = true;
  bool private_browsing = false;
  bool zoom_keys = false;
  bool browser_extensions = false;
  bool content_protection = false;
  bool secure_scheme = false;  // the pages' origin uses the plain form of the program's scheme
};

extern const std::array<WindowDefinition, 4> kWindowDefinitions;

// The definition of the window with this label, or null.
const WindowDefinition* find_window_definition(std::span<const WindowDefinition> windows, std::string_view label);

}  // namespace qm::app
