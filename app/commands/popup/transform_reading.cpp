#include "app/commands/popup/transform_reading.h"

#include "app/state/app_state.h"
#include "app/windows/popup/popup_record.h"
#include "base/json/parse.h"
#include "base/json/read.h"
#include "core/crypto/blob_files.h"
#include "core/placeholders/clip_placeholders.h"
#include "core/placeholders/local_moment.h"
#include "core/store/sqlite_clip_store.h"
#include "core/view/clip_placeholder_info.h"
#include "core/transforms/clip/transformer.h"
#include "base/expected_macros.h"

namespace qm::app {

std::expected<std::optional<Clip>, std::string> read_clip_for_transform(const AppState& state, const Id& id) {
  auto clip = state.store->get_clip(id);
  if (!clip) return std::unexpected(clip.error().text());
  if (!*clip || (*clip)->masked) return std::move(*clip);
  const LocalMoment moment = local_moment(state.clock->now_ms());
  std::optional<PlaceholderExpansion> filled =
      expand_clip_placeholders(placeholder_facts(**clip), moment.date, moment.seconds_of_day, ClipboardReader{});
  if (filled) (*clip)->content = std::move(filled->text);
  return std::move(*clip);
}

TransformInput clip_transform_input(const AppState& state, const std::optional<Clip>& clip) {
  if (!clip || clip->masked) return NoInput{};
  switch (clip->kind) {
    case ClipKind::Text: return TextInput{clip->content};
    case ClipKind::Image: {
      PictureInput picture;
      if (clip->blob_path && state.blob_files)
        if (auto bytes = state.blob_files->read_blob(*clip->blob_path); bytes && *bytes) picture.png = std::move(**bytes);
      return picture;
    }
    case ClipKind::Files: {
      FilesInput files;
      if (auto node = json::parse(clip->content, {.positions = false}))
        if (auto list = json::read_string_list(*node)) files.paths = std::move(*list);
      return files;
    }
  }
  return NoInput{};
}

std::expected<TransformOutput, std::string> preview_transform(const AppState& state, const PopupRecord& popup,
                                                              TransformId transform, const std::optional<Id>& id) {
  std::optional<Clip> clip;
  if (id) {
    QM_ASSIGN_OR_RETURN(auto read, read_clip_for_transform(state, *id));
    clip = std::move(read);
  }
  return popup.transformer->transform_clip(transform, clip_transform_input(state, clip));
}

}  // namespace qm::app
