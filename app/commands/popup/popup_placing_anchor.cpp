#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/commands/popup/placing_arguments.h"
#include "app/commands/popup/placing_steps.h"
#include "app/commands/popup/popup_commands.h"
#include "app/state/app_state.h"
#include "app/windows/placing/placing_engine.h"
#include "app/windows/popup/popup_record.h"
#include "core/settings/settings_store.h"

namespace qm::app {

CommandResult popup_placing_anchor(Call& call) {
  QM_ASSIGN_OR_RETURN(const core::PlacingPart part, call.required("window", read_placing_part));
  QM_ASSIGN_OR_RETURN(const Placement placement, call.required("placement", read_placement));
  if (!core::is_anchor_tile(placement))
    return std::unexpected(fmt::format("{} is no anchor", placement_debug_name(placement)));
  if (part == core::PlacingPart::Popup) return std::unexpected(std::string("the popup's tiles choose where it opens"));
  QM_ASSIGN_OR_RETURN(PlacingChange change, placing_change(call, false));
  core::PlacingSession& s = change.session;
  QM_TRY(queue_stands_on_its_own(s));
  s.queue_own_placement = placement;
  QM_TRY(lay_queue_at_its_choice(change));
  s.queue_moved = true;
  finish_placing_choice(change);
  return nullptr;
}

}  // namespace qm::app
