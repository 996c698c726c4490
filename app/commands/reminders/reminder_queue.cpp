#include "app/commands/reminders/reminder_commands.h"

#include <nlohmann/json.hpp>

#include "app/dispatch/id_argument.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "app/windows/notice/popup_reminders.h"
#include "app/windows/notice/reminder_card.h"
#include "app/windows/notice/show_toast.h"
#include "app/windows/notice/toast.h"
#include "core/keys/hotkey.h"
#include "core/queue/paste_queue.h"
#include "core/store/assignments/assignment_listings.h"
#include "core/store/sqlite_clip_store.h"
#include "platform/hotkey/hotkey_slot.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

std::optional<Id> pending_clip(NoticeRecord& notice, const Id& reminder) {
  std::lock_guard lock(notice.reminder_lock);
  for (const DueReminder& entry : notice.due_reminders)
    if (entry.reminder_id == reminder) return entry.clip_id;
  return std::nullopt;
}

std::optional<std::string> paste_next_hotkey(const AppState& state) {
  if (!state.platform || !state.platform->hotkeys.paste_next) return std::nullopt;
  auto bound = state.platform->hotkeys.paste_next->hotkey_binding();
  return bound ? std::optional(format_hotkey(*bound)) : std::nullopt;
}

// The toast of the clip joining the queue, or of its being there already.
Toast queued_toast(bool added, std::size_t count, const std::optional<std::string>& hotkey) {
  if (!added) return Toast{"toast.copyToQueueAlready"};
  json::Json args = json::Json::object();
  args["count"] = count;
  if (!hotkey) return Toast{"toast.copiedToQueue", toast_args(std::move(args))};
  args["hotkey"] = *hotkey;
  return Toast{"toast.reminderQueued", toast_args(std::move(args))};
}

std::expected<void, std::string> queue_reminder(Shell& app, AppState& state, const std::shared_ptr<NoticeRecord>& notice,
                                                const Id& id) {
  const std::optional<Id> clip = pending_clip(*notice, id);
  if (!clip) return {};
  if (!reminders_allowed(state)) {
    const bool policy = state.policy_set("DisableAssignments");
    show_toast(app, Toast{policy ? "toast.assignmentsManaged" : "toast.reminderGone"});
    (void)clear_pending_reminders(notice);
    return {};
  }
  auto stored = list_reminder_assignments(*state.store);
  if (!stored) return std::unexpected(stored.error().text());
  const ReminderAssignment* found = nullptr;
  for (const ReminderAssignment& entry : *stored)
    if (entry.assignment.id == id) found = &entry;
  if (!found) {
    show_toast(app, Toast{"toast.reminderGone"});
    drop_pending_reminders(notice, *clip);
    return {};
  }
  const bool added = state.paste_queue->queue_add_if_absent(found->clip_id);
  show_toast(app, queued_toast(added, state.paste_queue->queue_len(), paste_next_hotkey(state)));
  drop_pending_reminders(notice, *clip);
  if (found->clip_id != *clip) drop_pending_reminders(notice, found->clip_id);
  return {};
}

}  // namespace

CommandTask reminder_queue(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const Id id, required_id_argument(call, "id", "assignment"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<NoticeRecord> notice, call.state<NoticeRecord>());
  if (!state->store || !state->paste_queue) co_return std::unexpected(std::string("the clip store is not open"));
  Shell& app = call.app();
  auto work = [&app, state, notice, id] { return queue_reminder(app, *state, notice, id); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), work), task_failure);
  QM_CO_TRY(std::move(done));
  co_return nullptr;
}

}  // namespace qm::app
