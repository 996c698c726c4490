#include <nlohmann/json.hpp>

#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/windows/placing/placing_engine.h"
#include "app/windows/popup/popup_keys.h"
#include "app/windows/popup/popup_log.h"
#include "app/windows/popup/popup_placement.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "core/placement/placing_geometry.h"
#include "core/settings/settings_store.h"
#include "platform/screen/screen_monitors.h"
#include "platform/window/window_style.h"
#include "base/expected_macros.h"

namespace qm::app {

namespace {

constexpr std::string_view kNotPlaced = "the windows are not being placed";

nlohmann::ordered_json selection_json(const core::MonitorSelection& selection) {
  nlohmann::ordered_json fixed = nullptr;
  if (selection.fixed_monitor)
    fixed = {{"id", selection.fixed_monitor->id},
             {"name", selection.fixed_monitor->name},
             {"internal", selection.fixed_monitor->internal}};
  return {{"monitor", value_name(selection.monitor)}, {"fixedMonitor", std::move(fixed)}};
}

}  // namespace

AppSettings placing_settings(const PopupRecord& popup) {
  return popup.state && popup.state->settings ? popup.state->settings->current_settings() : AppSettings{};
}

std::expected<core::PlacingSession, std::string> placing_snapshot(PopupRecord& popup) {
  std::lock_guard lock(popup.placing.session_lock);
  if (!popup.placing.session) return std::unexpected(std::string(kNotPlaced));
  return *popup.placing.session;
}

bool commit_placing(PopupRecord& popup, const core::PlacingSession& session) {
  std::lock_guard lock(popup.placing.session_lock);
  if (!popup.placing.session || popup.placing.session->generation != session.generation) return false;
  // What was emitted meanwhile stays the record of what the pages were told.
  std::optional<core::PlacingState> emitted = popup.placing.session->last_emitted_state;
  *popup.placing.session = session;
  popup.placing.session->last_emitted_state = std::move(emitted);
  return true;
}

std::uint64_t store_new_placing_session(PopupRecord& popup, core::PlacingSession session) {
  std::lock_guard lock(popup.placing.session_lock);
  session.generation = ++popup.placing.generations;
  session.last_emitted_state.reset();
  popup.placing.session = std::move(session);
  return popup.placing.session->generation;
}

void drop_placing_session(PopupRecord& popup) {
  {
    std::lock_guard lock(popup.placing.session_lock);
    popup.placing.session.reset();
  }
  popup.placing.resize_base.set({});
}

core::PlacingScreen placing_screen(const PopupRecord& popup) {
  core::PlacingScreen screen;
  screen.monitor_for_rect = [&popup](const core::ScreenRect& rect) -> std::expected<core::PlacingMonitor, std::string> {
    if (!popup.screen) return std::unexpected(std::string("no monitor near the rectangle"));
    QM_ASSIGN_OR_RETURN(auto monitor, popup.screen->monitor_of_rect(rect), platform_error_text);
    return core::PlacingMonitor{monitor.work_area, monitor.dpi};
  };
  screen.list_monitors = [&popup] {
    return popup.screen ? popup.screen->list_monitors() : std::vector<core::MonitorArea>{};
  };
  screen.popup_rect_for_choice = [&popup](Placement place, const core::MonitorSelection& selection,
                                          std::optional<core::PopupDipSize> size) {
    // The session's own place stands for a custom one, not a stored position.
    return popup_rect_for_choice(popup, placing_settings(popup), place, selection, std::nullopt, size);
  };
  return screen;
}

bool queue_placement_own(const PopupRecord& popup) {
  return placing_settings(popup).queue_placement == QueuePlacement::Own;
}

nlohmann::ordered_json placing_state_json(const core::PlacingState& state) {
  nlohmann::ordered_json out;
  out["popup"] = value_name(state.popup);
  out["popupFallback"] = state.popup_fallback ? nlohmann::ordered_json(value_name(*state.popup_fallback)) : nullptr;
  if (state.queue)
    out["queue"] = {{"atPopup", state.queue->at_popup}, {"spot", state.queue->spot}};
  else
    out["queue"] = nullptr;
  out["popupMonitor"] = selection_json(state.popup_monitor);
  out["queueMonitor"] = state.queue_monitor ? selection_json(*state.queue_monitor) : nullptr;
  if (state.queue_list)
    out["queueList"] = {
        {"margin", state.queue_list->margin}, {"above", state.queue_list->above}, {"below", state.queue_list->below}};
  else
    out["queueList"] = nullptr;
  return out;
}

std::string serialize_placing_state(const core::PlacingState& state) { return placing_state_json(state).dump(); }

void emit_placing_state(PopupRecord& popup, bool queue_own) {
  auto session = placing_snapshot(popup);
  if (!session) return;
  const core::PlacingState state = core::build_placing_state(placing_screen(popup), *session, queue_own);
  {
    std::lock_guard lock(popup.placing.session_lock);
    auto& current = popup.placing.session;
    if (!current || current->generation != session->generation || current->last_emitted_state == state) return;
    current->last_emitted_state = state;
  }
  if (!popup.app) return;
  nlohmann::ordered_json payload = placing_state_json(state);
  try {
    (void)payload.dump();  // a monitor name that is no UTF-8 cannot be sent
  } catch (const nlohmann::json::exception& e) {
    placing_log().debug("the placing state cannot be sent: {}", e.what());
    return;
  }
  (void)popup.app->emit(EventTarget::all(), "popup:placing-state", payload);
}

void placing_take_keyboard_back(PopupRecord& popup) {
  if (!popup.placing_active.load()) return;
  const auto queue = queue_window_hwnd(popup);
  if (!queue || foreground_window(popup) != queue) return;
  if (!force_foreground(popup, popup_hwnd(popup))) placing_log().debug("the popup did not take the keyboard back");
}

void raise_popup_over_queue(PopupRecord& popup) {
  if (!popup.placing_active.load() || !popup.styles) return;
  const auto window = popup_hwnd(popup);
  const auto queue = queue_window_hwnd(popup);
  if (!window || !queue) return;
  if (!popup.styles->place_below(*queue, *window)) placing_log().debug("raising the popup over the queue window failed");
}

void install_placing(PopupRecord& popup) {
  popup.seams.placing_take_keyboard_back = [&popup] { placing_take_keyboard_back(popup); };
  popup.seams.raise_popup_over_queue = [&popup] { raise_popup_over_queue(popup); };
}

std::optional<core::PopupDipSize> popup_size_dip(const PopupRecord& popup) {
  const auto window = popup_hwnd(popup);
  if (!window || !popup.styles || !popup.screen) return std::nullopt;
  auto client = popup.styles->client_rect_on_screen(*window);
  auto monitor = popup.screen->monitor_for_window(*window);
  if (!client || !monitor) return std::nullopt;
  return core::PopupDipSize{core::dip_length(client->width, monitor->dpi), core::dip_length(client->height, monitor->dpi)};
}

}  // namespace qm::app
