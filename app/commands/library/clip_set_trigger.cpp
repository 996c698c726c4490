#include "app/commands/library/library_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/library/listed_clip.h"
#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "base/utf8.h"
#include "core/keys/hotkey.h"
#include "core/store/assignments/triggers.h"
#include "core/store/sqlite_clip_store.h"
#include "core/view/trigger_outcome.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

struct TriggerAnswer {
  TriggerOutcome outcome = TriggerOutcome::NotFound;
  std::optional<ClipListItem> by;
};

TriggerOutcome kept_or_gone(const TriggerSetOutcome& stored, TriggerOutcome kept) {
  return stored.kind == TriggerSetOutcome::Kind::Set ? kept : TriggerOutcome::NotFound;
}

std::expected<TriggerAnswer, std::string> set_trigger(const AppState& app, const Id& clip,
                                                      const std::optional<std::string>& trigger, bool ignore_case) {
  const std::string_view trimmed = trigger ? trim_unicode(*trigger) : std::string_view();
  if (trimmed.empty()) {
    QM_ASSIGN_OR_RETURN(const TriggerSetOutcome cleared, set_text_trigger(*app.store, clip, std::nullopt, false),
                        error_text);
    return TriggerAnswer{kept_or_gone(cleared, TriggerOutcome::Removed), std::nullopt};
  }
  auto valid = validate_trigger(trimmed);
  if (!valid) {
    switch (valid.error()) {
      case TriggerTextError::TooShort: return TriggerAnswer{TriggerOutcome::TooShort, std::nullopt};
      case TriggerTextError::TooLong: return TriggerAnswer{TriggerOutcome::TooLong, std::nullopt};
      case TriggerTextError::Space: return TriggerAnswer{TriggerOutcome::Space, std::nullopt};
    }
  }
  QM_ASSIGN_OR_RETURN(const TriggerSetOutcome stored, set_text_trigger(*app.store, clip, *valid, ignore_case),
                      error_text);
  if (stored.kind != TriggerSetOutcome::Kind::Collides)
    return TriggerAnswer{kept_or_gone(stored, TriggerOutcome::Set), std::nullopt};

  // The other clip is read after the transaction; when it went meanwhile, one more try decides.
  QM_ASSIGN_OR_RETURN(const std::optional<Clip> holder, app.store->get_clip(stored.colliding), error_text);
  if (holder) return TriggerAnswer{TriggerOutcome::Taken, listed_clip(app, *holder)};
  QM_ASSIGN_OR_RETURN(const TriggerSetOutcome again, set_text_trigger(*app.store, clip, *valid, ignore_case),
                      error_text);
  return TriggerAnswer{kept_or_gone(again, TriggerOutcome::Set), std::nullopt};
}

}  // namespace

CommandTask clip_set_trigger(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::string id_arg, call.required<std::string>("id"));
  QM_CO_ASSIGN_OR_RETURN(const std::optional<std::string> trigger, call.optional<std::string>("trigger"));
  QM_CO_ASSIGN_OR_RETURN(const std::optional<bool> ignore_case, call.optional<bool>("ignoreCase"));
  QM_CO_ASSIGN_OR_RETURN(const Id id, parse_id_argument("clip", id_arg));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());

  const AppState& app = *state;
  auto run = [&]() -> std::expected<TriggerAnswer, std::string> {
    QM_ASSIGN_OR_RETURN(TriggerAnswer answer, set_trigger(app, id, trigger, ignore_case.value_or(false)));
    const bool changed = answer.outcome == TriggerOutcome::Set || answer.outcome == TriggerOutcome::Removed;
    if (changed && app.refresh_clip_triggers) app.refresh_clip_triggers();
    return answer;
  };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const TriggerAnswer answer, std::move(done));
  if (answer.outcome == TriggerOutcome::Set || answer.outcome == TriggerOutcome::Removed)
    emit_library_changed(call.app(), true, false);
  co_return serialize_trigger_outcome(answer.outcome, answer.by ? &*answer.by : nullptr);
}

}  // namespace qm::app
