#include "app/queue/queue_form.h"

#include <algorithm>
#include <vector>

#include "app/dispatch/handlers.h"
#include "app/state/app_state.h"
#include "base/expected_macros.h"
#include "core/queue/paste_queue.h"
#include "core/store/library/forms.h"
#include "core/store/sqlite_clip_store.h"

namespace qm::app {

std::expected<QueuedForm, std::string> queue_form(AppState& state, const Id& form_id) {
  if (!state.store) return std::unexpected("no store");
  QM_ASSIGN_OR_RETURN(const auto form, find_form(*state.store, form_id), error_text);
  if (!form) return std::unexpected("form not found");
  const FormSlots& fields = form->fields;
  if (fields.empty()) return FormMissing{1};
  QM_ASSIGN_OR_RETURN(const auto gap, first_missing_field(*state.store, fields), error_text);
  if (gap) return FormMissing{*gap};
  if (!state.paste_queue) return std::unexpected("no paste queue");

  std::vector<Id> clips;
  for (const auto& field : fields)
    if (std::find(clips.begin(), clips.end(), *field) == clips.end()) clips.push_back(*field);
  const BatchStart start = state.paste_queue->queue_start_batch(clips);
  return FormQueued{start.clips, start.removed};
}

}  // namespace qm::app
