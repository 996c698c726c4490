#include "app/commands/settings/settings_commands.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/state/app_state.h"
#include "platform/screen/screen_monitors.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

nlohmann::ordered_json monitor_entry(const platform::MonitorDescription& m) {
  return {{"id", m.id.value_or(m.device_name)},
          {"name", m.friendly_name},
          {"internal", m.internal},
          {"primary", m.primary},
          {"bounds", {{"x", m.bounds.x}, {"y", m.bounds.y}, {"width", m.bounds.width}, {"height", m.bounds.height}}}};
}

// Left to right, then top to bottom; monitors at one place keep the system's order.
nlohmann::ordered_json monitor_list_json(std::vector<platform::MonitorDescription> monitors) {
  std::ranges::stable_sort(monitors, [](const auto& a, const auto& b) {
    return std::pair(a.bounds.x, a.bounds.y) < std::pair(b.bounds.x, b.bounds.y);
  });
  auto out = nlohmann::ordered_json::array();
  for (const auto& m : monitors) out.push_back(monitor_entry(m));
  return out;
}

}  // namespace

CommandTask monitor_list(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  const AppState& app = *state;
  auto run = [&] {
    const bool known = app.platform && app.platform->screen;
    return monitor_list_json(known ? app.platform->screen->describe_monitors()
                                   : std::vector<platform::MonitorDescription>{});
  };
  QM_CO_ASSIGN_OR_RETURN(auto listed, co_await runtime::blocking(call.runtime(), run));
  co_return listed;
}

}  // namespace qm::app
