#include "app/commands/popup/popup_commands.h"
#include "app/commands/popup/site_icon_answer.h"

namespace qm::app {

// Showing a list (the excluded sites, for one) never starts a fetch.
CommandTask site_icons_kept(Call& call) { return answer_site_icons(call, false); }

}  // namespace qm::app
