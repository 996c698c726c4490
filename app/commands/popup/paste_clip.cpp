#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/dispatch/id_argument.h"
#include "app/paste/paste_record.h"
#include "app/paste/paste_road.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

std::expected<PasteOutcome, std::string> paste_stored_clip(PasteRecord& paste, const Id& clip, bool plain) {
  QM_ASSIGN_OR_RETURN(std::optional<ResolvedClip> resolved, resolve_clip_text(paste, clip, !plain));
  if (!resolved) return std::unexpected(std::string("clip not found"));
  // A plain paste always restores; the clipboard then holds the clip itself when the user keeps
  // pasted clips there.
  std::optional<ResolvedClip> after = plain ? resolve_clip_after_paste(paste, clip) : std::nullopt;
  return paste_clip_into_target(paste, resolved->content, resolved->source,
                                plain ? RestoreMode::Always : RestoreMode::BySetting, std::move(after), false);
}

}  // namespace

CommandTask paste_clip(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const Id clip, required_id_argument(call, "id", "clip"));
  QM_CO_ASSIGN_OR_RETURN(const std::optional<bool> plain, call.optional<bool>("plain"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<PasteRecord> paste, call.state<PasteRecord>());
  auto done = co_await runtime::blocking(call.runtime(),
                                         [&] { return paste_stored_clip(*paste, clip, plain.value_or(false)); });
  QM_CO_ASSIGN_OR_RETURN(auto outcome, std::move(done), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const PasteOutcome pasted, std::move(outcome));
  co_return nlohmann::ordered_json(std::string(paste_outcome_text(pasted)));
}

CommandTask paste_text(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(std::string text, call.required<std::string>("text"));
  QM_CO_ASSIGN_OR_RETURN(const std::optional<std::string> source_text, call.optional<std::string>("sourceClipId"));
  std::optional<Id> source_clip;
  if (source_text) {
    QM_CO_ASSIGN_OR_RETURN(source_clip, parse_id_argument("clip", *source_text));
  }
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<PasteRecord> paste, call.state<PasteRecord>());
  auto done = co_await runtime::blocking(call.runtime(), [&] {
    std::optional<ResolvedClip> after = resolve_clip_after_paste(*paste, source_clip);
    return paste_clip_into_target(*paste, paste_content::Text{std::move(text)}, PasteSource{.clip = source_clip},
                                  RestoreMode::Always, std::move(after), false);
  });
  QM_CO_ASSIGN_OR_RETURN(const PasteOutcome pasted, std::move(done), task_failure);
  co_return nlohmann::ordered_json(std::string(paste_outcome_text(pasted)));
}

}  // namespace qm::app
