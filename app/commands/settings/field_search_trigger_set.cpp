#include "app/commands/settings/settings_commands.h"

#include <nlohmann/json.hpp>

#include "app/commands/settings/apply_settings.h"
#include "app/state/app_state.h"
#include "base/utf8.h"
#include "core/placeholders/local_moment.h"
#include "core/placeholders/placeholder_context.h"
#include "core/settings/settings_store.h"
#include "core/store/assignments/triggers.h"
#include "core/store/sqlite_clip_store.h"
#include "core/view/clip_placeholder_info.h"
#include "core/view/trigger_outcome.h"
#include "runtime/task.h"
#include "base/expected_macros.h"

namespace qm::app {

namespace {

std::string trigger_store_error(const StoreError& e) { return e.text(); }

// The first clip whose own trigger collides with the new one (which ignores case), as the list
// shows it. A clip that went since the triggers were read does not hide a later one.
std::expected<std::optional<ClipListItem>, std::string> trigger_holder(const AppState& app, std::string_view trigger) {
  QM_ASSIGN_OR_RETURN(const std::vector<StoredTrigger> triggers, list_text_triggers(*app.store), trigger_store_error);
  for (const StoredTrigger& held : triggers) {
    if (!triggers_collide({held.text, held.ignore_case}, {trigger, true})) continue;
    QM_ASSIGN_OR_RETURN(const std::optional<Clip> clip, app.store->get_clip(held.clip_id), trigger_store_error);
    if (!clip) continue;
    const LocalMoment moment = local_moment(app.clock->now_ms());
    PlaceholderContext page(app.clipboard_text);
    return clip_placeholder_info(*clip, moment.date, moment.seconds_of_day, page);
  }
  return std::optional<ClipListItem>{};
}

}  // namespace

CommandTask field_search_trigger_set(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::string text, call.required<std::string>("text"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> app, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<SettingsApplyRecord> apply, call.state<SettingsApplyRecord>());
  Shell& shell = call.app();
  auto run = [&]() -> CommandResult {
    std::string trigger(trim_unicode(text));
    if (!trigger.empty()) {
      auto valid = validate_trigger(trigger);
      if (!valid) {
        switch (valid.error()) {
          case TriggerTextError::TooShort: return serialize_trigger_outcome(TriggerOutcome::TooShort, nullptr);
          case TriggerTextError::TooLong: return serialize_trigger_outcome(TriggerOutcome::TooLong, nullptr);
          case TriggerTextError::Space: return serialize_trigger_outcome(TriggerOutcome::Space, nullptr);
        }
      }
      trigger = std::move(*valid);
      if (!app->store) return std::unexpected(std::string("the history is not open"));
      QM_ASSIGN_OR_RETURN(const std::optional<ClipListItem> holder, trigger_holder(*app, trigger));
      if (holder) return serialize_trigger_outcome(TriggerOutcome::Taken, &*holder);
    }
    if (!app->settings) return std::unexpected(std::string("io: the settings store is missing"));
    // Only this key is written, by the store's update, so a save made meanwhile stays.
    std::lock_guard one_save(apply->save_mutex);
    QM_ASSIGN_OR_RETURN(auto stored,
                        app->settings->update_settings(
                            [&](AppSettings& in_force) { in_force.field_search_trigger = trigger; }),
                        fmt_settings_error);
    apply_settings(shell, *app, *apply, stored, false);
    return serialize_trigger_outcome(trigger.empty() ? TriggerOutcome::Removed : TriggerOutcome::Set, nullptr);
  };
  QM_CO_ASSIGN_OR_RETURN(CommandResult answer, co_await runtime::blocking(call.runtime(), run), task_failure);
  co_return answer;
}

}  // namespace qm::app
