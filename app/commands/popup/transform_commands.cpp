// The transform panel's commands: the catalogue, a preview of a clip, a text being edited, the
// fits of a text clip, and a result kept as a new clip.
#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/commands/popup/popup_commands.h"
#include "app/commands/popup/transform_reading.h"
#include "app/dispatch/id_argument.h"
#include "app/state/app_state.h"
#include "app/windows/popup/popup_record.h"
#include "core/capture/capture_host.h"
#include "core/store/sqlite_clip_store.h"
#include "core/transforms/clip/transformer.h"
#include "core/transforms/fit/transform_fit.h"
#include "core/transforms/transform_catalogue.h"
#include "core/transforms/transform_error.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

// An optional clip id: absent and null are none; any other text must be an id.
std::expected<std::optional<Id>, std::string> optional_clip_id(const Call& call, std::string_view key) {
  QM_ASSIGN_OR_RETURN(const std::optional<std::string> text, call.optional<std::string>(key));
  if (!text) return std::nullopt;
  QM_ASSIGN_OR_RETURN(const Id id, parse_id_argument("clip", *text));
  return id;
}

std::string_view new_clip_outcome_name(std::uint8_t outcome, bool masked) {
  switch (outcome) {
    case 0: return masked ? "masked" : "saved";
    case 1: return "failed";
    case 2: return "ruleMatch";
    default: return "tooLarge";
  }
}

}  // namespace

CommandResult transform_list(Call&) { return serialize_transform_catalogue(); }

CommandTask transform_preview(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const TransformId transform, call.required("transform", read_transform));
  QM_CO_ASSIGN_OR_RETURN(const std::optional<Id> clip, optional_clip_id(call, "clipId"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  auto done = co_await runtime::blocking(call.runtime(), [&] { return preview_transform(*state, *popup, transform, clip); });
  QM_CO_ASSIGN_OR_RETURN(auto previewed, std::move(done), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const TransformOutput output, std::move(previewed));
  co_return serialize_transform_output(output);
}

CommandTask transform_text(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const TransformId transform, call.required("transform", read_transform));
  QM_CO_ASSIGN_OR_RETURN(const std::string text, call.required<std::string>("text"));
  if (!catalogue_entry(transform).edits_text()) co_return serialize_transform_output(failed_output(TransformError::NotText));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  auto done = co_await runtime::blocking(call.runtime(), [&] { return popup->transformer->transform_apply(transform, text); });
  QM_CO_ASSIGN_OR_RETURN(const TransformOutput output, std::move(done), task_failure);
  co_return serialize_transform_output(output);
}

CommandTask transform_fits(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::optional<Id> clip_id, optional_clip_id(call, "clipId"));
  if (!clip_id) co_return json::Json::object();
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  auto run = [&]() -> CommandResult {
    QM_ASSIGN_OR_RETURN(const std::optional<Clip> clip, read_clip_for_transform(*state, *clip_id));
    const TransformInput input = clip_transform_input(*state, clip);
    const auto* text = std::get_if<TextInput>(&input);
    if (!text) return json::Json::object();
    QM_ASSIGN_OR_RETURN(const std::optional<RichParts> rich, state->store->rich_formats(*clip_id), error_text);
    const bool has_formats = rich && (rich->rtf || rich->html);
    json::Json fits = json::Json::object();
    for (const auto& [transform, grade] : transforms_that_fit(*popup->transformer, text->text, has_formats))
      fits[std::string(transform_name(transform))] = fit_grade_name(grade);
    return fits;
  };
  QM_CO_ASSIGN_OR_RETURN(CommandResult answer, co_await runtime::blocking(call.runtime(), run), task_failure);
  co_return answer;
}

CommandTask transform_to_new_clip(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const TransformId transform, call.required("transform", read_transform));
  QM_CO_ASSIGN_OR_RETURN(const std::optional<std::string> text, call.optional<std::string>("text"));
  QM_CO_ASSIGN_OR_RETURN(const std::optional<Id> clip_id, optional_clip_id(call, "clipId"));
  if (text.has_value() == clip_id.has_value()) co_return std::unexpected(std::string("either a text or a clip, not both"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<CaptureRecord> capture, call.state<CaptureRecord>());
  auto run = [&]() -> CommandResult {
    TransformInput input = NoInput{};
    if (text) {
      input = TextInput{*text};
    } else {
      QM_ASSIGN_OR_RETURN(const std::optional<Clip> clip, read_clip_for_transform(*state, *clip_id));
      if (!clip) return std::unexpected(std::string("the clip is gone"));
      input = clip_transform_input(*state, clip);
    }
    TransformCall transform_call;
    transform_call.id = transform;
    if (const auto* given = std::get_if<TextInput>(&input)) transform_call.text_input = given->text;
    transform_call.run = [&] { return popup->transformer->transform_clip(transform, input); };
    QM_ASSIGN_OR_RETURN(const TransformedClipOutcome stored, capture->host->store_transformed_clip(transform_call),
                        error_text);
    json::Json out = json::Json::object();
    out["outcome"] = new_clip_outcome_name(stored.outcome, stored.outcome == 0 && stored.detail == 1);
    out["clipId"] = stored.outcome == 0 && stored.clip ? json::Json(id_text(stored.clip->id)) : json::Json();
    out["error"] = stored.outcome == 1
                       ? json::Json(transform_error_name(static_cast<TransformError>(stored.detail)))
                       : json::Json();
    return out;
  };
  QM_CO_ASSIGN_OR_RETURN(CommandResult answer, co_await runtime::blocking(call.runtime(), run), task_failure);
  co_return answer;
}

}  // namespace qm::app
