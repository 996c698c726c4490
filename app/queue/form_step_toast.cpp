#include "app/queue/form_step_toast.h"

#include <nlohmann/json.hpp>

namespace qm::app {

std::optional<Toast> form_step_toast(const BatchStep& step) {
  if (const auto* progress = std::get_if<batch_step::Progress>(&step))
    return Toast{"toast.formStep", toast_args({{"number", progress->position}, {"count", progress->total}})};
  if (const auto* finished = std::get_if<batch_step::Finished>(&step)) {
    if (finished->remaining == 0) return Toast{"toast.formDone"};
    return Toast{"toast.formDoneMore", toast_args({{"count", finished->remaining}})};
  }
  return std::nullopt;
}

Toast form_stopped_toast() { return Toast{"toast.formStopped"}; }

}  // namespace qm::app
