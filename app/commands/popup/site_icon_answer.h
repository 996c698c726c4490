#pragma once

#include "app/dispatch/command_task.h"

namespace qm::app {

// The body of "site_icons" (fetching allowed) and "site_icons_kept" (nothing fetched).
CommandTask answer_site_icons(Call& call, bool allow_fetch);

}  // namespace qm::app
