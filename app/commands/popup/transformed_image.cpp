// Copying and pasting the picture a transform makes of a clip: the transform runs again, its
// picture is kept in the history as the program's own clip, and that clip is copied or pasted
// like any other.
#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/commands/popup/anchor_argument.h"
#include "app/commands/popup/made_picture.h"
#include "app/commands/popup/popup_commands.h"
#include "app/commands/popup/transform_reading.h"
#include "app/dispatch/id_argument.h"
#include "app/paste/copy_road.h"
#include "app/paste/paste_bookkeeping.h"
#include "app/paste/paste_record.h"
#include "app/paste/paste_road.h"
#include "app/state/app_state.h"
#include "app/windows/popup/popup_record.h"
#include "core/capture/capture_host.h"
#include "core/pictures/decode_picture_rgba.h"
#include "runtime/task.h"

namespace qm::app {

std::expected<std::optional<ResolvedClip>, std::string> keep_made_picture(PasteRecord& paste, CaptureRecord& capture,
                                                                          const TransformOutput& output) {
  if (!output.ok || !output.png) return std::nullopt;
  const std::optional<DecodedPicture> decoded = decode_picture_rgba(*output.png);
  if (!decoded) return std::unexpected(std::string("the made picture could not be read"));
  auto stored = capture.host->store_generated_clip({"PNG", *output.png, decoded->width, decoded->height});
  if (!stored) return std::unexpected(stored.error().text());
  QM_ASSIGN_OR_RETURN(std::optional<ResolvedClip> resolved, resolve_clip_text(paste, stored->id, true));
  if (!resolved) return std::unexpected(std::string("clip not found"));
  return resolved;
}

std::expected<std::optional<ResolvedClip>, std::string> copy_or_paste_made_picture(PasteRecord& paste,
                                                                                   const PopupRecord& popup,
                                                                                   CaptureRecord& capture,
                                                                                   TransformId transform,
                                                                                   const std::optional<Id>& clip) {
  QM_ASSIGN_OR_RETURN(const TransformOutput output, preview_transform(*paste.state, popup, transform, clip));
  return keep_made_picture(paste, capture, output);
}

PasteOutcome paste_made_picture(PasteRecord& paste, const ResolvedClip& made, const std::optional<Id>& source) {
  std::optional<ResolvedClip> after = resolve_clip_after_paste(paste, source);
  return paste_clip_into_target(paste, made.content, made.source, RestoreMode::Always, std::move(after), false);
}

namespace {

struct PictureArgs {
  TransformId transform;
  std::optional<Id> clip;
};

std::expected<PictureArgs, std::string> picture_args(const Call& call) {
  QM_ASSIGN_OR_RETURN(const TransformId transform, call.required("transform", read_transform));
  QM_ASSIGN_OR_RETURN(const std::optional<std::string> text, call.optional<std::string>("clipId"));
  PictureArgs args{transform, std::nullopt};
  if (text) {
    QM_ASSIGN_OR_RETURN(args.clip, parse_id_argument("clip", *text));
  }
  return args;
}

}  // namespace

CommandTask copy_transformed_image(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const PictureArgs args, picture_args(call));
  QM_CO_ASSIGN_OR_RETURN(const std::optional<core::CssRect> anchor, call.optional("anchor", read_anchor));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<PasteRecord> paste, call.state<PasteRecord>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<CaptureRecord> capture, call.state<CaptureRecord>());
  auto done = co_await runtime::blocking(call.runtime(), [&]() -> std::expected<bool, std::string> {
    QM_ASSIGN_OR_RETURN(const std::optional<ResolvedClip> made,
                        copy_or_paste_made_picture(*paste, *popup, *capture, args.transform, args.clip));
    if (!made) return false;
    return report_copy_result(*paste, made->content, made->source, anchor);
  });
  QM_CO_ASSIGN_OR_RETURN(auto copied, std::move(done), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const bool written, std::move(copied));
  co_return nlohmann::ordered_json(written);
}

CommandTask paste_transformed_image(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const PictureArgs args, picture_args(call));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<PasteRecord> paste, call.state<PasteRecord>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<CaptureRecord> capture, call.state<CaptureRecord>());
  auto done = co_await runtime::blocking(call.runtime(), [&]() -> std::expected<PasteOutcome, std::string> {
    QM_ASSIGN_OR_RETURN(const std::optional<ResolvedClip> made,
                        copy_or_paste_made_picture(*paste, *popup, *capture, args.transform, args.clip));
    if (!made) return std::unexpected(std::string("the transform made no picture"));
    return paste_made_picture(*paste, *made, args.clip);
  });
  QM_CO_ASSIGN_OR_RETURN(auto finished, std::move(done), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const PasteOutcome pasted, std::move(finished));
  co_return nlohmann::ordered_json(std::string(paste_outcome_text(pasted)));
}

}  // namespace qm::app
