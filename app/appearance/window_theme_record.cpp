#include "app/appearance/window_theme_record.h"

namespace qm::app {

void WindowThemeRecord::store(std::string_view label, ThemePayload payload) {
  std::lock_guard lock(payloads_mutex_);
  payloads_.insert_or_assign(std::string(label), std::move(payload));
}

std::optional<ThemePayload> WindowThemeRecord::entry(std::string_view label) const {
  std::lock_guard lock(payloads_mutex_);
  auto it = payloads_.find(label);
  if (it == payloads_.end()) return std::nullopt;
  return it->second;
}

std::optional<WindowEffectsEntry> WindowThemeRecord::effects(std::string_view label) const {
  std::lock_guard lock(effects_mutex_);
  auto it = effects_.find(label);
  if (it == effects_.end()) return std::nullopt;
  return it->second;
}

void WindowThemeRecord::store_effects(std::string_view label, WindowEffectsEntry entry) {
  std::lock_guard lock(effects_mutex_);
  effects_.insert_or_assign(std::string(label), entry);
}

void WindowThemeRecord::forget_effects(std::string_view label) {
  std::lock_guard lock(effects_mutex_);
  if (auto it = effects_.find(label); it != effects_.end()) effects_.erase(it);
}

}  // namespace qm::app
