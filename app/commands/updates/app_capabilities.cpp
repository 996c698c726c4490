#include "app/commands/updates/updates_commands.h"

#include <nlohmann/json.hpp>

#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "app/sync/sync_lan.h"
#include "app/sync/sync_service.h"
#include "app/updates/update_constants.h"
#include "platform/autostart/autostart_entry.h"

namespace qm::app {

CommandResult app_capabilities(Call& call) {
  json::Json answer = json::Json::object();
  answer["channel"] = kUpdateChannel;
  // On a Linux desktop the settings row names the file its switch writes.
  if (auto state = call.state<AppState>(); state && *state && (*state)->platform) {
    const PlatformServices& platform = *(*state)->platform;
    if (platform.autostart)
      if (const auto& entry = platform.autostart->desktop_entry()) answer["desktopAutostart"] = entry->file().string();
    // The pages leave out what only Windows has, and name the Windows key Super.
    if (platform.x11_desktop) answer["desktop"] = "x11";
  }
  // The sync page is offered once sync's node has a network to run on.
  if (auto lan = call.state<SyncLan>(); lan && *lan && (*lan)->service_parts && (*lan)->service_parts->transport)
    answer["sync"] = true;
  return answer;
}

}  // namespace qm::app
