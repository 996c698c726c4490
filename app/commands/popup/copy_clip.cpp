#include <nlohmann/json.hpp>

#include "app/commands/popup/anchor_argument.h"
#include "app/commands/popup/popup_commands.h"
#include "app/dispatch/id_argument.h"
#include "app/paste/copy_road.h"
#include "app/paste/paste_record.h"
#include "base/json/read.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

std::expected<bool, std::string> copy_stored_clip(PasteRecord& paste, const Id& clip,
                                                  const std::optional<core::CssRect>& anchor) {
  QM_ASSIGN_OR_RETURN(std::optional<ResolvedClip> resolved, resolve_clip_text(paste, clip, true));
  if (!resolved) return std::unexpected(std::string("clip not found"));
  return report_copy_result(paste, resolved->content, resolved->source, anchor);
}

}  // namespace

CommandTask copy_clip(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const Id clip, required_id_argument(call, "id", "clip"));
  QM_CO_ASSIGN_OR_RETURN(const std::optional<core::CssRect> anchor, call.optional("anchor", read_anchor));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<PasteRecord> paste, call.state<PasteRecord>());
  auto done = co_await runtime::blocking(call.runtime(), [&] { return copy_stored_clip(*paste, clip, anchor); });
  QM_CO_ASSIGN_OR_RETURN(auto copied, std::move(done), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const bool written, std::move(copied));
  co_return nlohmann::ordered_json(written);
}

CommandTask copy_text(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(std::string text, call.required<std::string>("text"));
  QM_CO_ASSIGN_OR_RETURN(const std::optional<std::string> source_text, call.optional<std::string>("sourceClipId"));
  std::optional<Id> source_clip;
  if (source_text) {
    QM_CO_ASSIGN_OR_RETURN(source_clip, parse_id_argument("clip", *source_text));
  }
  QM_CO_ASSIGN_OR_RETURN(const std::optional<core::CssRect> anchor, call.optional("anchor", read_anchor));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<PasteRecord> paste, call.state<PasteRecord>());
  auto done = co_await runtime::blocking(call.runtime(), [&] {
    return report_copy_result(*paste, paste_content::Text{std::move(text)}, PasteSource{.clip = source_clip}, anchor);
  });
  QM_CO_ASSIGN_OR_RETURN(const bool written, std::move(done), task_failure);
  co_return nlohmann::ordered_json(written);
}

}  // namespace qm::app
