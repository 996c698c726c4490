#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/appearance/theme_payload.h"

namespace qm::app {

// The theme last sent to each window's page, so a page that starts later can ask for it.
// Registered with the shell once at set-up; the theme passes fill it.
class WindowThemeState {
 public:
  static constexpr std::string_view kStateName = "the window theme state";

  void store(std::string_view label, ThemePayload payload);
  // A copy of the payload kept for the window, or none when nothing was sent to it yet.
  std::optional<ThemePayload> entry(std::string_view label) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, ThemePayload, std::less<>> payloads_;
};

inline std::optional<ThemePayload> window_theme_entry(const WindowThemeState& state, std::string_view label) {
  return state.entry(label);
}

}  // namespace qm::app
