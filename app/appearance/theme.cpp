#include "app/appearance/theme.h"

#include <nlohmann/json.hpp>

#include "app/appearance/appearance_context.h"
#include "app/appearance/window_effects.h"
#include "app/appearance/theme_icons.h"

namespace qm::app {

namespace {

// What a window asks of the window effects; the notice and the queue get none.
std::optional<Backdrop> requested_backdrop(std::string_view label, BackdropChoice choice) {
  const bool mica = choice == BackdropChoice::Mica;
  if (label == kPopupWindow) return mica ? Backdrop::Acrylic : Backdrop::None;
  if (label == kSettingsWindow) return mica ? Backdrop::Mica : Backdrop::None;
  return std::nullopt;
}

void schedule_borders_and_icons(Shell& shell) {
  schedule_border_colours(shell);
  schedule_theme_icons(shell);
}

}  // namespace

std::expected<void, std::string> emit_theme_changed(Shell& shell, std::string_view label, const ThemePayload& payload) {
  return shell.emit(EventTarget::to(std::string(label)), "theme:changed", serialize_theme(payload));
}

void send_window_theme(Shell& shell, std::string_view label, const AccentPalette& palette, bool dark, Backdrop applied) {
  const AppearanceContext context(shell);
  const ThemePayload payload{.palette = palette,
                             .dark = dark,
                             .windows_border = windows_draws_border(context.readers()),
                             .backdrop = applied};
  if (context.themes) context.themes->store(label, payload);
  (void)emit_theme_changed(shell, label, payload);
}

void apply_appearance(Shell& shell, ThemeChoice theme, const AccentChoice& accent, BackdropChoice backdrop, bool force) {
  const AppearanceContext context(shell);
  const bool dark = resolve_dark(theme, context.readers());
  const AccentPalette palette = resolve_palette(accent, context.readers());
  const EffectsPass pass{force, context.themes.get(), dark, context.readers().build()};
  for (std::string_view label : kThemedWindows) {
    if (!context.exists(label)) continue;
    Backdrop applied = Backdrop::None;
    if (auto requested = requested_backdrop(label, backdrop))
      applied = apply_window_effects(*context.record, pass, label, context.handle(label), *requested);
    send_window_theme(shell, label, palette, dark, applied);
  }
  schedule_borders_and_icons(shell);
  // The effects may have changed the popup's frame, which the queue window stands beside.
  if (context.record && context.record->owners.post_queue_window_refresh) context.record->owners.post_queue_window_refresh();
}

void apply_appearance_from_settings(Shell& shell, bool force) {
  const AppSettings settings = AppearanceContext(shell).settings();
  apply_appearance(shell, settings.theme, settings.accent, settings.window_backdrop, force);
}

void apply_theme_to_windows(Shell& shell) {
  const AppearanceContext context(shell);
  const AppSettings settings = context.settings();
  const bool dark = resolve_dark(settings.theme, context.readers());
  const AccentPalette palette = resolve_palette(settings.accent, context.readers());
  for (std::string_view label : kThemedWindows) {
    if (!context.exists(label)) continue;
    const std::optional<ThemePayload> kept = context.themes ? window_theme_entry(*context.themes, label) : std::nullopt;
    send_window_theme(shell, label, palette, dark, kept ? kept->backdrop : Backdrop::None);
  }
  schedule_borders_and_icons(shell);
}

void watch_system_theme(Shell& shell) {
  const AppearanceContext context(shell);
  auto slot = shell.state().find<ThemeWatch>();
  if (!slot || !context.record || !context.record->watch_accent) return;
  std::lock_guard lock(slot->mutex);
  if (slot->watch) return;
  // The watcher's thread only posts; the pass runs on the event loop.
  auto post = context.record->post;
  auto started = context.record->watch_accent([post, &shell] {
    if (post) (void)post([&shell] { apply_theme_to_windows(shell); });
  });
  if (!started) {
    theme_log().info("the Windows accent colour cannot be watched yet: {}", started.error());
    return;
  }
  slot->watch = std::move(*started);
}

}  // namespace qm::app
