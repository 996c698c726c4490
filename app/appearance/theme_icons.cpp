#include "app/appearance/theme_icons.h"

#include "app/appearance/appearance_context.h"
#include "core/appearance/theme_payload.h"

namespace qm::app {

std::optional<IconColours> theme_colors(const AccentChoice& accent, const ThemeReaders& windows) {
  const AccentPalette palette = resolve_palette(accent, windows);
  if (palette == product_palette()) return std::nullopt;
  auto top = parse_hex_colour(palette.mark_top);
  auto bottom = parse_hex_colour(palette.light.accent);
  if (!top || !bottom) return std::nullopt;
  return IconColours{*top, *bottom};
}

void apply_one_window_icon(Shell& shell, std::string_view label, std::optional<IconColours> colours) {
  const AppearanceContext context(shell);
  if (!context.record) return;
  const std::optional<std::uint64_t> window = context.handle(label);
  // A shell without windows (the headless program) has no icon to set.
  if (!window) return;
  NativeResult done = context.record->natives.set_window_icons
                          ? context.record->natives.set_window_icons(window, colours)
                          : NativeResult(std::unexpected(not_a_window(window.value_or(0))));
  if (!done) window_icon_log().warn("setting the {} window icon failed: {}", label, done.error());
}

void apply_window_icon(Shell& shell, std::optional<IconColours> colours) {
  const AppearanceContext context(shell);
  for (std::string_view label : kThemedWindows) {
    if (context.exists(label)) apply_one_window_icon(shell, label, colours);
  }
}

void apply_theme_icons(Shell& shell) {
  const AppearanceContext context(shell);
  const std::optional<IconColours> colours = theme_colors(context.settings().accent, context.readers());
  apply_window_icon(shell, colours);
  if (context.record && context.record->owners.show_tray_icon) context.record->owners.show_tray_icon(colours);
}

void schedule_theme_icons(Shell& shell) {
  const AppearanceContext context(shell);
  (void)context.post([&shell] { apply_theme_icons(shell); });
}

}  // namespace qm::app
