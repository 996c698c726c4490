#include "app/commands/updates/updates_commands.h"

#include <nlohmann/json.hpp>

#include "app/updates/update_constants.h"

namespace qm::app {

CommandResult app_capabilities(Call&) {
  json::Json answer = json::Json::object();
  answer["channel"] = kUpdateChannel;
  return answer;
}

}  // namespace qm::app
