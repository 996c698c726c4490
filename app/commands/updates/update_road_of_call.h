#pragma once

#include <expected>
#include <string>

#include "app/dispatch/call.h"
#include "app/updates/update_road.h"

namespace qm::app {

// The update road of a command: the shell, the runtime, the application state and the record.
std::expected<UpdateRoad, std::string> update_road_of(Call& call);

}  // namespace qm::app
