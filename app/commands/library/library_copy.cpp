#include "app/commands/library/library_commands.h"

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/paste/clip_resolution.h"
#include "app/paste/paste_bookkeeping.h"
#include "app/paste/paste_record.h"
#include "app/state/app_state.h"
#include "core/settings/settings_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

struct Copied {
  bool written = false;
  bool told = false;  // the reminders' follow-up told the pages already
};

std::expected<Copied, std::string> copy_to_clipboard(PasteRecord& paste, const Id& clip) {
  // The clip as a paste would put it on the clipboard: placeholders filled, rich formats kept.
  QM_ASSIGN_OR_RETURN(const std::optional<ResolvedClip> resolved, resolve_clip_text(paste, clip, true));
  if (!resolved) return std::unexpected(std::string("clip not found"));
  const AppSettings settings = paste.state->settings ? paste.state->settings->current_settings() : AppSettings{};
  const OptOutMode visibility = prepare_clip_for_paste(paste, settings, resolved->source);
  if (!copy_clip_to_clipboard(paste, resolved->content, resolved->source, visibility)) return Copied{};
  if (!paste.notices.forget_clip_reminders) return Copied{true, false};
  paste.notices.forget_clip_reminders(clip);
  return Copied{true, true};
}

}  // namespace

CommandTask library_copy(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const Id id, required_id_argument(call, "id", "clip"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<PasteRecord> paste, call.state<PasteRecord>());

  auto run = [&] { return copy_to_clipboard(*paste, id); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), run), task_failure);
  QM_CO_ASSIGN_OR_RETURN(const Copied copied, std::move(done));
  // Every successful copy tells of clips, whether or not the clip had reminders.
  if (copied.written && !copied.told) emit_library_changed(call.app(), true, false);
  co_return copied.written;
}

}  // namespace qm::app
