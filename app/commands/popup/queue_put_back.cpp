#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/queue/queue_view.h"
#include "app/state/app_state.h"
#include "core/queue/paste_queue.h"
#include "core/store/sqlite_clip_store.h"

namespace qm::app {

namespace {

// A recorded paste can be put back once, within 29 whole seconds (29.9 s still counts as 29);
// an older record, or one from the future, is dropped whatever the token.
constexpr TimeMs kPutBackSeconds = 29;

std::optional<Id> take_put_back(RunRecords& run, TimeMs now, std::uint64_t token) {
  std::lock_guard lock(run.last_queue_paste_lock);
  LastQueuePaste& last = run.last_queue_paste;
  if (!last.pasted_at) return std::nullopt;
  const TimeMs age = (now - *last.pasted_at) / 1000;
  if (age > kPutBackSeconds || age < 0) {
    last.pasted_at.reset();
    return std::nullopt;
  }
  if (token != last.number) return std::nullopt;
  last.pasted_at.reset();
  return last.clip;
}

}  // namespace

CommandResult queue_put_back(Call& call) {
  QM_ASSIGN_OR_RETURN(const std::uint64_t token, call.required<std::uint64_t>("token"));
  QM_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  const TimeMs now = state->clock ? state->clock->now_ms() : system_now_ms();
  if (auto clip = take_put_back(*state->run, now, token); clip && state->store && state->paste_queue) {
    auto stored = state->store->get_clip(*clip);
    if (!stored) return std::unexpected(stored.error().text());
    if (*stored) (void)state->paste_queue->queue_push_front(*clip);
  }
  return serialize_queue_view(build_queue_view(*state));
}

}  // namespace qm::app
