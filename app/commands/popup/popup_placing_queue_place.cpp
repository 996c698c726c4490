#include <nlohmann/json.hpp>

#include "app/commands/popup/placing_arguments.h"
#include "app/commands/popup/placing_steps.h"
#include "app/commands/popup/popup_commands.h"
#include "app/windows/placing/placing_engine.h"
#include "app/windows/popup/popup_record.h"

namespace qm::app {

CommandResult popup_placing_queue_place(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::optional<QueuePlace> place, call.optional("place", read_queue_place));
  QM_ASSIGN_OR_RETURN(PlacingChange change, placing_change(call, false));
  PopupRecord& popup = *change.popup;
  core::PlacingSession& s = change.session;
  // Above the popup is the default spot, which is no spot at all.
  std::optional<QueuePopupSpot> spot;
  if (place && *place != QueuePlace::Above) spot = QueueSpotPlace{*place};
  QM_ASSIGN_OR_RETURN(const core::ScreenRect rect, core::queue_window_size(change.screen, spot, s.popup_shown, s.rows_shown));
  if (!s.queue_part) return std::unexpected(std::string(kNoQueuePart));
  if (!s.queue_at_popup) return std::unexpected(std::string("the queue window does not go with the popup"));
  s.queue_spot = spot;
  s.queue_home = s.queue_shown = rect;
  s.queue_moved_last = true;
  s.queue_moved = true;
  (void)commit_placing_change(popup, s);
  return nullptr;
}

}  // namespace qm::app
