#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/commands/popup/popup_commands.h"
#include "app/dispatch/id_argument.h"
#include "app/queue/queue_view.h"
#include "app/state/app_state.h"
#include "base/log.h"
#include "core/capture/capture_host.h"
#include "core/capture/privacy_decision.h"
#include "core/capture/skip_reason.h"
#include "core/queue/paste_queue.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

struct Saved {
  std::string_view outcome;  // "saved", "masked", "unchanged", "ruleMatch", "tooLarge"
  bool changed = false;
  // The queue shows the clip and no entry moved (a move reaches the pages through the queue's
  // own listener).
  bool queue_shows_clip = false;
};

std::expected<Saved, std::string> save_edit(AppState& state, CaptureRecord& capture, const Id& id,
                                            const std::string& text) {
  if (text.empty()) return std::unexpected(std::string("an edit cannot leave a clip empty"));
  QM_ASSIGN_OR_RETURN(const std::optional<Clip> clip, state.store->get_clip(id), error_text);
  if (!clip) return std::unexpected(std::string("clip not found"));
  if (clip->masked || clip->kind != ClipKind::Text) return std::unexpected(std::string("clip cannot be edited"));

  // Judged as a plain text copied now.
  const PrivacyDecision decision = capture.host->capture_text_decision(text);
  if (!decision.keep) {
    log::get("quillmere_lib::commands::popup")
        .info("edit of clip {} not stored: {}", id_text(id), skip_reason_debug(decision.reason));
    return Saved{decision.reason == SkipReason::TooLarge ? "tooLarge" : "ruleMatch"};
  }
  QM_ASSIGN_OR_RETURN(const auto merged, state.store->merge_clip_into(id, text, decision.masked, decision.mask, false),
                      error_text);
  if (std::holds_alternative<EditOutcome::Unchanged>(merged.value)) return Saved{"unchanged"};
  if (std::holds_alternative<EditOutcome::NotEditable>(merged.value))
    return std::unexpected(std::string("clip not found"));

  Saved out{decision.masked ? "masked" : "saved", true};
  const auto& edited = std::get<EditOutcome::Edited>(merged.value);
  PasteQueue* queue = state.paste_queue.get();
  // No entry may name the folded clip any more; its entries now stand for the edited one.
  const bool moved = queue && edited.merged && queue->queue_replace_clip(*edited.merged, id);
  out.queue_shows_clip = !moved && queue && queue->queue_contains(id);
  if (state.refresh_clip_triggers) state.refresh_clip_triggers();
  return out;
}

}  // namespace

CommandTask save_clip_text(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const Id id, required_id_argument(call, "id", "clip"));
  QM_CO_ASSIGN_OR_RETURN(const std::string text, call.required<std::string>("text"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<CaptureRecord> capture, call.state<CaptureRecord>());
  auto done = co_await runtime::blocking(call.runtime(), [&] { return save_edit(*state, *capture, id, text); });
  QM_CO_ASSIGN_OR_RETURN(auto finished, std::move(done), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const Saved saved, std::move(finished));
  if (saved.changed) (void)call.app().emit(EventTarget::all(), "clips:changed", nullptr);
  // The queue's rows show the clip's text: a changed text changes the view even when no entry moved.
  if (saved.queue_shows_clip) (void)emit_queue_changed(call.app(), build_queue_view(*state));
  co_return nlohmann::ordered_json(saved.outcome);
}

}  // namespace qm::app
