#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/dispatch/id_argument.h"
#include "app/state/app_state.h"
#include "base/base64.h"
#include "base/json/parse.h"
#include "base/json/read.h"
#include "core/crypto/blob_files.h"
#include "core/pictures/fitted_preview.h"
#include "core/store/sqlite_clip_store.h"
#include "platform/icons/file_thumbnailer.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

constexpr std::uint32_t kThumbnailWidth = 192;
constexpr std::uint32_t kThumbnailHeight = 108;
constexpr std::size_t kMostFilePaths = 4;

// The clip's thumbnail as PNG bytes; empty when it has none.
Bytes make_thumbnail(const AppState& state, const Clip& clip) {
  if (clip.kind == ClipKind::Image) {
    if (!clip.blob_path || !state.blob_files) return {};
    auto stored = state.blob_files->read_blob(*clip.blob_path);
    if (!stored || !*stored) return {};
    return encode_fitted_preview(**stored, kThumbnailWidth, kThumbnailHeight).value_or(Bytes{});
  }
  if (!state.platform || !state.platform->file_thumbnailer) return {};
  auto node = json::parse(clip.content, {.positions = false});
  if (!node) return {};
  auto paths = json::read_string_list(*node);
  if (!paths) return {};
  for (std::size_t i = 0; i < paths->size() && i < kMostFilePaths; ++i)
    if (auto png = state.platform->file_thumbnailer->file_thumbnail_png((*paths)[i], kThumbnailWidth, kThumbnailHeight))
      return std::move(*png);
  return {};
}

nlohmann::ordered_json thumbnails_of(const AppState& state, const std::vector<std::pair<std::string, Id>>& ids) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [text, id] : ids) {
    if (out.contains(text)) continue;
    auto clip = state.store->get_clip(id);
    // Missing, unreadable, text and masked clips get nothing, and nothing is remembered of them.
    if (!clip || !*clip || (*clip)->kind == ClipKind::Text || (*clip)->masked) continue;
    std::optional<Bytes> png = state.thumbnails->find(id);
    if (!png) {
      png = make_thumbnail(state, **clip);
      state.thumbnails->insert(id, *png);  // an empty one: none, not tried again
    }
    if (!png->empty()) out[text] = "data:image/png;base64," + base64_encode(*png);
  }
  return out;
}

}  // namespace

CommandTask clip_thumbnails(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::vector<std::string> texts, call.required<std::vector<std::string>>("ids"));
  std::vector<std::pair<std::string, Id>> ids;
  ids.reserve(texts.size());
  for (const std::string& text : texts) {
    QM_CO_ASSIGN_OR_RETURN(const Id id, parse_id_argument("clip", text));
    ids.emplace_back(text, id);
  }
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  auto done = co_await runtime::blocking(call.runtime(), [&] { return thumbnails_of(*state, ids); });
  QM_CO_ASSIGN_OR_RETURN(nlohmann::ordered_json answer, std::move(done), task_failure);
  co_return answer;
}

}  // namespace qm::app
