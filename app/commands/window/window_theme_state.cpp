#include "app/commands/window/window_theme_state.h"

namespace qm::app {

void WindowThemeState::store(std::string_view label, ThemePayload payload) {
  std::lock_guard lock(mutex_);
  payloads_.insert_or_assign(std::string(label), std::move(payload));
}

std::optional<ThemePayload> WindowThemeState::entry(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = payloads_.find(label);
  if (it == payloads_.end()) return std::nullopt;
  return it->second;
}

}  // namespace qm::app
