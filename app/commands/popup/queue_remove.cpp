#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/queue/form_step_toast.h"
#include "app/queue/queue_view.h"
#include "app/state/app_state.h"
#include "app/windows/notice/show_toast.h"
#include "core/queue/paste_queue.h"

namespace qm::app {

namespace {

// The page pasted the entry itself: it leaves the queue as paste-next's would, and a queued
// form's progress is toasted.
void remove_pasted(Shell& app, PasteQueue& queue, std::uint64_t serial) {
  const std::vector<QueueEntry> entries = queue.queue_entries();
  auto found = std::ranges::find(entries, serial, &QueueEntry::serial);
  if (found == entries.end()) return;
  if (auto toast = form_step_toast(queue.queue_remove_entry(found->clip_id, serial))) show_toast(app, std::move(*toast));
}

}  // namespace

CommandResult queue_remove(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::uint64_t serial, call.required<std::uint64_t>("entry"));
  QM_ASSIGN_OR_RETURN(const std::optional<bool> pasted, call.optional<bool>("pasted"));
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  if (state->paste_queue) {
    if (pasted.value_or(false)) remove_pasted(call.app(), *state->paste_queue, serial);
    else (void)state->paste_queue->queue_discard_entry(serial);
  }
  return serialize_queue_view(build_queue_view(*state));
}

}  // namespace qm::app
