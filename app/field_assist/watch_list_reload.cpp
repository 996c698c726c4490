#include "app/field_assist/watch_list_reload.h"

#include "app/field_assist/field_assist_gates.h"
#include "app/field_assist/field_assist_log.h"
#include "app/field_assist/field_assist_record.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "core/field_assist/watch_list.h"
#include "core/policy/policy_reader.h"
#include "core/settings/settings_store.h"
#include "core/store/sqlite_clip_store.h"

namespace qm::app {

namespace {

void hand_over(FieldAssistRecord& record, std::vector<WatchedField> fields, std::vector<std::string> processes) {
  const bool watching = !fields.empty();
  auto list = std::make_shared<const std::vector<WatchedField>>(std::move(fields));
  {
    std::unique_lock lock(record.watched_mutex);
    record.watched_fields.swap(list);
  }
  list.reset();  // the previous list goes with its last reader, never under the lock
  if (record.parts.watch_processes) record.parts.watch_processes(std::move(processes));
  std::lock_guard lock(record.timers_mutex);
  if (watching) record.timers.reload_refresh_at = record.steady_now() + kReloadRefresh;
  else record.timers.reload_refresh_at.reset();
}

WatchListRules watch_list_rules(const AppState& state) {
  WatchListRules rules;
  if (state.settings) {
    const AppSettings settings = state.settings->current_settings();
    for (const ExcludedApp& app : settings.excluded_apps) rules.excluded_apps.push_back(app.name);
    rules.excluded_sites = settings.excluded_sites;
  }
  if (state.platform && state.platform->policy)
    rules.blocked_processes = state.platform->policy->policy_list(PolicyValueName::kAdditionalBlockedProcesses);
  return rules;
}

}  // namespace

void reload_field_assignments(FieldAssistRecord& record, AppState& state) {
  std::lock_guard reloading(record.reload_mutex);
  if (!assignments_allowed(state)) {
    hand_over(record, {}, {});
    (void)post_field_assist(record, assist_event::WatchListCleared{});
    return;
  }
  if (!state.store) return;
  auto rows = list_assignments(*state.store);
  if (!rows) {
    field_assist_log().warn("the input field assignments could not be read: {}", rows.error().text());
    return;
  }
  WatchList list = build_watch_list(*rows, watch_list_rules(state));
  hand_over(record, std::move(list.fields), std::move(list.processes));
  (void)post_field_assist(record, assist_event::WatchListReady{});
}

}  // namespace qm::app
