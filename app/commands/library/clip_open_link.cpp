#include "app/commands/library/library_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/library/clip_link.h"
#include "app/dispatch/id_argument.h"
#include "app/paste/clip_resolution.h"
#include "app/paste/paste_record.h"
#include "app/state/app_state.h"
#include "core/placeholders/clip_placeholders.h"
#include "core/placeholders/local_moment.h"
#include "core/store/sqlite_clip_store.h"
#include "core/view/clip_placeholder_info.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

std::expected<std::optional<std::string>, std::string> link_of_clip(PasteRecord& paste, const Id& id) {
  const AppState& app = *paste.state;
  QM_ASSIGN_OR_RETURN(const std::optional<Clip> clip, app.store->get_clip(id), error_text);
  if (!clip || clip->masked || clip->kind != ClipKind::Text) return std::optional<std::string>{};
  const PlaceholderClip facts = placeholder_facts(*clip);
  if (!clip_fills_placeholders(facts)) return link_of_text(clip->content);

  const LocalMoment moment = local_moment(app.clock->now_ms());
  const ClipboardReader clipboard = [&paste]() -> std::optional<std::string> {
    auto held = read_clipboard_for_placeholder(paste);
    return held ? std::optional<std::string>(std::move(held->text)) : std::nullopt;
  };
  const PlaceholderExpansion expanded = expand_placeholders(clip->content, moment.date, moment.seconds_of_day, clipboard);
  if (expanded.left_unfilled) return std::optional<std::string>{};
  return link_of_text(expanded.text);
}

}  // namespace

CommandTask clip_open_link(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const Id id, required_id_argument(call, "id", "clip"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<PasteRecord> paste, call.state<PasteRecord>());

  auto run = [&] { return link_of_clip(*paste, id); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const std::optional<std::string> link, std::move(done));
  if (!link) co_return false;
  // No particular program: the system's handler for links opens it.
  QM_CO_TRY(call.app().open_link(*link));
  co_return true;
}

}  // namespace qm::app
