#include "app/queue/queue_form.h"

#include <algorithm>
#include <vector>

#include "app/state/app_state.h"
#include "core/queue/paste_queue.h"
#include "core/store/library/forms.h"
#include "core/store/sqlite_clip_store.h"

namespace qm::app {

std::expected<QueuedForm, std::string> queue_form(AppState& state, const Id& form_id) {
  if (!state.store) return std::unexpected("no store");
  auto form = find_form(*state.store, form_id);
  if (!form) return std::unexpected(form.error().text());
  if (!*form) return std::unexpected("form not found");
  const FormSlots& fields = (*form)->fields;
  if (fields.empty()) return FormMissing{1};
  auto gap = first_missing_field(*state.store, fields);
  if (!gap) return std::unexpected(gap.error().text());
  if (*gap) return FormMissing{**gap};
  if (!state.paste_queue) return std::unexpected("no paste queue");

  std::vector<Id> clips;
  for (const auto& field : fields)
    if (std::find(clips.begin(), clips.end(), *field) == clips.end()) clips.push_back(*field);
  const BatchStart start = state.paste_queue->queue_start_batch(clips);
  return FormQueued{start.clips, start.removed};
}

}  // namespace qm::app
