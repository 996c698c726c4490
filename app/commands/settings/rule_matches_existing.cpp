#include "app/commands/settings/settings_commands.h"

#include <nlohmann/json.hpp>

#include "app/capture/capture_record.h"
#include "app/capture/clip_deletions.h"
#include "app/dispatch/library_events.h"
#include "app/state/app_state.h"
#include "base/json/error.h"
#include "core/capture/rule_matches.h"
#include "core/capture/rule_templates.h"
#include "core/settings/privacy_readers.h"
#include "core/store/sqlite_clip_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

std::string store_error(const StoreError& e) { return e.text(); }

// "discard" or "mask", nothing else.
std::expected<PrivacyAction, json::Error> read_action(const json::Node& node) {
  QM_ASSIGN_OR_RETURN(const std::string text, json::read_string(node));
  if (text == "discard") return PrivacyAction::Discard;
  if (text == "mask") return PrivacyAction::Mask;
  return std::unexpected(json::unknown_variant(node, {"discard", "mask"}));
}

}  // namespace

CommandTask rule_matches_existing(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const PrivacyRule rule, call.required("rule", read_privacy_rule));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> app, call.state<AppState>());
  if (!app->store) co_return std::unexpected(std::string("the history is not open"));
  auto run = [&]() -> CommandResult {
    QM_ASSIGN_OR_RETURN(const RuleMatches found, rule_matches_in_store(*app->store, rule.pattern), store_error);
    return json::Json{{"history", found.unsaved.size()}, {"saved", found.saved.size()}, {"maskable", found.to_mask.size()}};
  };
  QM_CO_ASSIGN_OR_RETURN(CommandResult answer, co_await runtime::blocking(call.runtime(), run), task_failure);
  co_return answer;
}

CommandTask rule_apply_existing(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const PrivacyRule rule, call.required("rule", read_privacy_rule));
  QM_CO_ASSIGN_OR_RETURN(const PrivacyAction action, call.required("action", read_action));
  QM_CO_ASSIGN_OR_RETURN(const std::optional<bool> include_saved, call.optional<bool>("includeSaved"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> app, call.state<AppState>());
  if (!app->store) co_return std::unexpected(std::string("the history is not open"));
  std::shared_ptr<CaptureRecord> capture;
  if (action == PrivacyAction::Discard) {
    QM_CO_ASSIGN_OR_RETURN(capture, call.state<CaptureRecord>());
  }
  auto run = [&]() -> CommandResult {
    QM_ASSIGN_OR_RETURN(const RuleMatches found, rule_matches_in_store(*app->store, rule.pattern), store_error);
    if (action == PrivacyAction::Discard) {
      std::vector<Id> doomed = found.unsaved;
      if (include_saved.value_or(false)) doomed.insert(doomed.end(), found.saved.begin(), found.saved.end());
      // A clip gone meanwhile or refused by the store is skipped, not counted and not answered.
      const ClipsDeleted deleted = delete_clips_and_tidy(*app, *capture, doomed);
      if (deleted.deleted > 0 && app->refresh_clip_triggers) app->refresh_clip_triggers();
      return json::Json{{"changed", deleted.deleted}, {"undoable", deleted.undoable}, {"undoUntil", deleted.undo_until}};
    }
    std::uint64_t changed = 0;
    if (!found.to_mask.empty()) {
      QM_ASSIGN_OR_RETURN(changed, app->store->mask_by_rule(found.to_mask, builtin_pattern_label(rule)), store_error);
    }
    return json::Json{{"changed", changed}, {"undoable", 0}, {"undoUntil", 0}};
  };
  QM_CO_ASSIGN_OR_RETURN(CommandResult answer, co_await runtime::blocking(call.runtime(), run), task_failure);
  if (answer && (*answer)["changed"].get<std::uint64_t>() > 0) emit_library_changed(call.app(), true, false);
  if (answer && (*answer)["undoable"].get<std::uint64_t>() > 0) schedule_deletion_expiry(call.runtime(), app, capture);
  co_return answer;
}

}  // namespace qm::app
