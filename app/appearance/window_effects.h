#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/appearance/theme_payload.h"

namespace qm::app {

class Shell;
struct AppearanceRecord;
class WindowThemeRecord;

// The window-manager attributes the effects set.
inline constexpr std::uint32_t kDwmwaUseImmersiveDarkModeBefore20H1 = 19;
inline constexpr std::uint32_t kDwmwaUseImmersiveDarkMode = 20;
inline constexpr std::uint32_t kDwmwaSystemBackdropType = 38;
inline constexpr std::uint32_t kDwmsbtNone = 1;
inline constexpr std::uint32_t kDwmsbtMainWindow = 2;
inline constexpr std::uint32_t kDwmsbtTransientWindow = 3;
// Windows shows system backdrops from the build after this one on.
inline constexpr std::uint32_t kLastBuildWithoutBackdrops = 22620;

// One theme pass as the window effects see it.
struct EffectsPass {
  bool force = false;
  WindowThemeRecord* themes = nullptr;  // none: nothing is cached
  bool dark = false;
  std::uint32_t build = 0;  // the Windows build number
};

// The dark title bar and the requested backdrop of one window; answers the backdrop the window
// really shows. A pass whose inputs equal the cached ones for the same native window makes no
// call (unless forced). Any thread; the cache's lock is not held across native calls.
Backdrop apply_window_effects(const AppearanceRecord& record, const EffectsPass& pass, std::string_view label,
                              std::optional<std::uint64_t> window, Backdrop requested);

// The border colours of "popup" and "settings" for their focus. Event-loop thread.
void apply_border_colours(Shell& shell);
// One window's border for a focus state (from build 22000 on).
void apply_border_colour(Shell& shell, std::string_view label, bool focused);
// Posts `apply_border_colours` to the event loop when the build has accent borders.
void schedule_border_colours(Shell& shell);

}  // namespace qm::app
