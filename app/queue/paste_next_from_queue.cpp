#include "app/queue/paste_next_from_queue.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "app/paste/paste_record.h"
#include "app/paste/paste_road.h"
#include "app/queue/form_step_toast.h"
#include "app/shell/shell.h"
#include "app/windows/notice/show_toast.h"
#include "app/state/app_state.h"
#include "app/windows/popup/popup_record.h"
#include "base/log.h"
#include "base/ascii.h"
#include "core/queue/paste_queue.h"
#include "platform/foreground/foreground_apps.h"
#include "platform/window/window_facts.h"

namespace qm::app {

namespace {

log::Logger& popup_commands_log() { return log::get("quillmere_lib::commands::popup"); }

void toast(const PasteNextParts& parts, Toast t) {
  if (parts.show_toast) parts.show_toast(std::move(t));
}

std::optional<std::uint64_t> paste_target(const PasteNextParts& parts) {
  return parts.paste.popup ? parts.paste.popup->paste_target.get() : std::nullopt;
}

// A form is pasted field by field into another program: the program's own window cannot be it.
bool target_is_own_window(const PasteNextParts& parts) {
  const auto target = paste_target(parts);
  const PopupRecord* popup = parts.paste.popup.get();
  return target && popup && popup->facts && popup->facts->window_of_own_process(*target);
}

// A picture or file list dropped into Explorer shows itself there; elsewhere a paste may have
// done nothing, so it is recorded for putting back.
bool pasted_into_explorer(const PasteNextParts& parts) {
  const auto target = paste_target(parts);
  const auto& platform = parts.state.platform;
  if (!target || !platform || !platform->foreground_apps) return false;
  const auto facts = platform->foreground_apps->app_of_window(*target);
  if (!facts) return false;
  const std::string name = ascii_lower(facts->name);
  return name == "explorer.exe" || name == "explorer";
}

std::uint64_t record_paste(AppState& state, const Id& clip) {
  std::lock_guard lock(state.run->last_queue_paste_lock);
  LastQueuePaste& last = state.run->last_queue_paste;
  last.number = ++last.paste_counter;
  last.pasted_at = state.clock ? state.clock->now_ms() : system_now_ms();
  last.clip = clip;
  return last.number;
}

// The next entry to paste, with the stop of a broken form and the deleted clips dealt with;
// none when there is nothing to paste.
struct Taken {
  QueueEntry entry;
  ResolvedClip clip;
};
std::optional<Taken> take_next(const PasteNextParts& parts, PasteQueue& queue) {
  for (;;) {
    if (auto batch = queue.queue_batch(); batch && batch->broken) {
      (void)queue.queue_cancel_batch();  // notifies
      toast(parts, form_stopped_toast());
      return std::nullopt;
    }
    auto entry = queue.queue_take_front();  // notifies
    if (!entry) return std::nullopt;
    auto resolved = resolve_clip_text(parts.paste, entry->clip_id, true);
    if (!resolved) {
      popup_commands_log().warn("queued clip {} could not be loaded: {}", id_text(entry->clip_id), resolved.error());
      queue.queue_restore_entry(*entry);
      return std::nullopt;
    }
    if (*resolved) return Taken{*entry, std::move(**resolved)};
    // The clip is gone: its other entries go too, and a form waiting for it stops at the next round.
    (void)queue.queue_remove_clip(entry->clip_id);
  }
}

}  // namespace

std::optional<PasteOutcome> paste_next_from_queue(const PasteNextParts& parts) {
  AppState& state = parts.state;
  if (!state.paste_queue) return std::nullopt;
  PasteQueue& queue = *state.paste_queue;
  {
    std::lock_guard lock(state.run->last_queue_paste_lock);
    state.run->last_queue_paste.pasted_at.reset();  // no earlier paste can be put back from here on
  }
  const bool form_running = queue.queue_batch().has_value();
  if (form_running && target_is_own_window(parts)) {
    toast(parts, Toast{"toast.formWrongWindow"});
    return std::nullopt;
  }
  if (queue.queue_len() == 0 && !form_running) {
    toast(parts, Toast{"toast.queueEmpty"});
    return std::nullopt;
  }
  auto taken = take_next(parts, queue);
  if (!taken) return std::nullopt;

  const PasteOutcome outcome = paste_clip_into_target(parts.paste, taken->clip.content, taken->clip.source,
                                                      RestoreMode::BySetting, std::nullopt, true);
  if (!std::holds_alternative<paste_outcome::Pasted>(outcome)) {
    queue.queue_restore_entry(taken->entry);
    return outcome;
  }

  const bool recordable = std::holds_alternative<paste_content::Picture>(taken->clip.content) ||
                          std::holds_alternative<paste_content::Files>(taken->clip.content);
  std::optional<std::uint64_t> recorded;
  if (recordable && !pasted_into_explorer(parts)) recorded = record_paste(state, taken->entry.clip_id);

  const BatchStep step = queue.queue_remove_entry(taken->entry.clip_id, taken->entry.serial);
  if (auto form = form_step_toast(step)) {
    toast(parts, std::move(*form));
  } else if (recorded) {
    toast(parts, Toast{.key = "toast.queuePasted", .action_label = "toast.queuePutBack", .put_back = *recorded});
  } else if (queue.queue_len() == 0) {
    toast(parts, Toast{"toast.queueDone"});
  }
  return outcome;
}

std::function<void()> paste_next_hotkey_action(Shell& app) {
  return [&app] {
    auto state = app.state().find<AppState>();
    auto paste = app.state().find<PasteRecord>();
    if (!state || !paste) return;
    (void)paste_next_from_queue({*state, *paste, [&app](Toast toast) { show_toast(app, std::move(toast)); }});
  };
}

}  // namespace qm::app
