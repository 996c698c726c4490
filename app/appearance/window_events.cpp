#include "app/appearance/window_events.h"

#include "app/appearance/appearance_context.h"
#include "app/appearance/theme.h"
#include "app/appearance/window_effects.h"
#include "app/appearance/theme_icons.h"

namespace qm::app {

namespace {

template <typename F, typename... Args>
void call_owner(const F& owner, Args&&... args) {
  if (owner) owner(std::forward<Args>(args)...);
}

void scale_factor_changed(Shell& shell, const AppearanceContext& context, std::string_view label) {
  if (label == kPopupWindow || label == kQueueWindow) {
    call_owner(context.record->owners.reset_queue_placement);
    call_owner(context.record->owners.post_queue_window_refresh);
  }
  apply_one_window_icon(shell, label, theme_colors(context.settings().accent, context.readers()));
}

bool close_requested(const AppearanceContext& context, std::string_view label) {
  const WindowEventOwners& owners = context.record->owners;
  if (label == kPopupWindow) {
    call_owner(owners.hide_popup);
  } else if (label == kQueueWindow) {
    if (owners.queue_placing && owners.queue_placing()) call_owner(owners.hide_popup);
  } else if (label == kSettingsWindow) {
    call_owner(owners.hide_main_window);
  }
  return window_close_prevented(label);
}

void focus_changed(Shell& shell, const AppearanceContext& context, std::string_view label, bool focused) {
  if (label == kQueueWindow && focused) call_owner(context.record->owners.raise_popup_over_queue);
  if (label != kPopupWindow && label != kSettingsWindow) return;
  apply_border_colour(shell, label, focused);
  if (label == kPopupWindow) call_owner(context.record->owners.popup_focus_lost, focused);
}

}  // namespace

bool window_close_prevented(std::string_view label) {
  return label == kPopupWindow || label == kQueueWindow || label == kSettingsWindow;
}

bool handle_window_event(Shell& shell, std::string_view label, std::uint64_t window, const WindowEvent& event) {
  const AppearanceContext context(shell);
  if (!context.record) return false;
  switch (event.kind) {
    case WindowEventKind::kResized:
      if (label == kPopupWindow) call_owner(context.record->owners.post_queue_window_refresh);
      if (label == kQueueWindow) call_owner(context.record->owners.clip_queue_window_to_card, window);
      return false;
    case WindowEventKind::kMoved:
      if (label == kPopupWindow) call_owner(context.record->owners.post_queue_window_refresh);
      return false;
    case WindowEventKind::kScaleFactorChanged:
      scale_factor_changed(shell, context, label);
      return false;
    case WindowEventKind::kCloseRequested:
      return close_requested(context, label);
    case WindowEventKind::kFocus:
      focus_changed(shell, context, label, event.focused);
      return false;
    case WindowEventKind::kThemeChanged:
      apply_appearance_from_settings(shell, true);
      return false;
    case WindowEventKind::kOther:
      break;
  }
  return false;
}

}  // namespace qm::app
