#include "app/commands/settings/settings_commands.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/configuration/app_configuration.h"
#include "app/state/app_state.h"
#include "platform/system_info/system_info.h"

namespace qm::app {

CommandResult feedback_details(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> app, call.state<AppState>());
  // The version's three numbers, without the release channel's suffix.
  const std::string_view version = kVersionText.substr(0, kVersionText.find('-'));
  const std::uint32_t build = app->theme_readers.build();
  return nlohmann::ordered_json{{"version", version},
                                {"os", fmt::format("{} ({})", platform::os_name_of_build(build), build)}};
}

}  // namespace qm::app
