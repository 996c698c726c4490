#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/appearance/theme_payload.h"

namespace qm::app {

// What the window effects last did to one native window, so that a pass with the same inputs
// makes no native call again.
struct WindowEffectsEntry {
  std::uint64_t window = 0;  // the native handle the effects were applied to
  Backdrop requested = Backdrop::None;
  Backdrop applied = Backdrop::None;  // what the window really shows
  bool dark = false;                  // the title bar's state
  bool operator==(const WindowEffectsEntry&) const = default;
};

// Per window label: the theme last sent to the window's page, so a page that starts later can ask
// for it, and the window effects' cache. Registered once at set-up; each map has its own lock,
// held for one lookup or one update only.
class WindowThemeRecord {
 public:
  static constexpr std::string_view kStateName = "the window theme state";

  void store(std::string_view label, ThemePayload payload);
  // A copy of the payload kept for the window, or none when nothing was sent to it yet.
  std::optional<ThemePayload> entry(std::string_view label) const;

  std::optional<WindowEffectsEntry> effects(std::string_view label) const;
  void store_effects(std::string_view label, WindowEffectsEntry entry);
  void forget_effects(std::string_view label);

 private:
  mutable std::mutex payloads_mutex_;
  std::map<std::string, ThemePayload, std::less<>> payloads_;
  mutable std::mutex effects_mutex_;
  std::map<std::string, WindowEffectsEntry, std::less<>> effects_;
};

inline std::optional<ThemePayload> window_theme_entry(const WindowThemeRecord& state, std::string_view label) {
  return state.entry(label);
}

}  // namespace qm::app
