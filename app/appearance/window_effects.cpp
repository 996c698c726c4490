#include "app/appearance/window_effects.h"

#include <fmt/format.h>

#include "app/appearance/appearance_context.h"
#include "core/appearance/accent_palette.h"

namespace qm::app {

namespace {

const char* backdrop_log_name(Backdrop backdrop) {
  switch (backdrop) {
    case Backdrop::Acrylic:
      return "Acrylic";
    case Backdrop::Mica:
      return "Mica";
    case Backdrop::None:
      break;
  }
  return "None";
}

NativeResult set_attribute(const AppearanceRecord& record, std::uint64_t window, std::uint32_t attribute,
                           std::uint32_t value) {
  if (!record.natives.set_attribute) return std::unexpected(std::string("DwmSetWindowAttribute is not available"));
  return record.natives.set_attribute(window, attribute, value);
}

void apply_dark_title_bar(const AppearanceRecord& record, std::string_view label, std::uint64_t window, bool dark) {
  NativeResult done = std::unexpected(not_a_window(window));
  if (record.natives.is_window && record.natives.is_window(window)) {
    done = set_attribute(record, window, kDwmwaUseImmersiveDarkMode, dark ? 1 : 0);
    // Windows 10 before 20H1 knew the same switch by an older number.
    if (!done) done = set_attribute(record, window, kDwmwaUseImmersiveDarkModeBefore20H1, dark ? 1 : 0);
  }
  if (!done) theme_log().debug("immersive dark mode not applied on {}: {}", label, done.error());
}

Backdrop apply_backdrop(const AppearanceRecord& record, std::string_view label, std::optional<std::uint64_t> window,
                        Backdrop requested, bool dark) {
  if (requested == Backdrop::None) {
    if (window) (void)set_attribute(record, *window, kDwmwaSystemBackdropType, kDwmsbtNone);
    return Backdrop::None;
  }
  // Nothing to apply it to in a shell without windows.
  if (!window) return Backdrop::None;
  NativeResult done = std::unexpected(not_a_window(window.value_or(0)));
  if (window && requested == Backdrop::Acrylic) done = set_attribute(record, *window, kDwmwaSystemBackdropType, kDwmsbtTransientWindow);
  if (window && requested == Backdrop::Mica) {
    done = set_attribute(record, *window, kDwmwaUseImmersiveDarkMode, dark ? 1 : 0);
    if (done) done = set_attribute(record, *window, kDwmwaSystemBackdropType, kDwmsbtMainWindow);
  }
  if (done) return requested;
  theme_log().warn("backdrop {} not applied on {}: {}", backdrop_log_name(requested), label, done.error());
  return Backdrop::None;
}

}  // namespace

std::string not_a_window(std::uint64_t window) { return fmt::format("{:#x} is not a window", window); }

Backdrop apply_window_effects(const AppearanceRecord& record, const EffectsPass& pass, std::string_view label,
                              std::optional<std::uint64_t> window, Backdrop requested) {
  const std::uint64_t handle = window.value_or(0);
  if (!pass.force && pass.themes) {
    if (auto kept = pass.themes->effects(label);
        kept && kept->window == handle && kept->dark == pass.dark && kept->requested == requested)
      return kept->applied;
  }
  if (window) apply_dark_title_bar(record, label, *window, pass.dark);

  // The toolkit's windows have no system backdrop: they take the road of a build without one.
  const bool backdrops = record.system_backdrops && pass.build > kLastBuildWithoutBackdrops;
  const Backdrop applied = backdrops ? apply_backdrop(record, label, window, requested, pass.dark) : Backdrop::None;

  if (pass.themes) {
    // A backdrop a capable build failed to show is tried again at the next pass.
    if (applied != requested && backdrops)
      pass.themes->forget_effects(label);
    else
      pass.themes->store_effects(label, {handle, requested, applied, pass.dark});
  }
  return applied;
}

void apply_border_colour(Shell& shell, std::string_view label, bool focused) {
  const AppearanceContext context(shell);
  if (!context.record || context.readers().build() < kWindowsBorderBuild) return;
  const AppSettings settings = context.settings();
  const bool dark = resolve_dark(settings.theme, context.readers());
  const AccentPalette palette = resolve_palette(settings.accent, context.readers());
  const std::uint32_t colour = accent_border_colour(focused, context.readers().accent_on_borders(), palette, dark);
  const std::uint64_t window = context.handle(label).value_or(0);
  NativeResult done = context.record->natives.set_border_colour
                          ? context.record->natives.set_border_colour(window, colour)
                          : NativeResult(std::unexpected(not_a_window(window)));
  if (!done) theme_log().debug("border colour not applied on {}: {}", label, done.error());
}

void apply_border_colours(Shell& shell) {
  const AppearanceContext context(shell);
  for (std::string_view label : {kPopupWindow, kSettingsWindow}) {
    if (!context.exists(label)) continue;
    const bool focused = context.record->windows.focused && context.record->windows.focused(label);
    apply_border_colour(shell, label, focused);
  }
}

void schedule_border_colours(Shell& shell) {
  const AppearanceContext context(shell);
  if (context.readers().build() < kWindowsBorderBuild) return;
  (void)context.post([&shell] { apply_border_colours(shell); });
}

}  // namespace qm::app
