#include "app/commands/fields/fields_commands.h"

#include "base/json/write.h"

#include "app/commands/settings/settings_payload.h"
#include "app/settings/settings_record.h"
#include "app/state/app_state.h"
#include "app/windows/notice/notice_window.h"
#include "core/settings/settings_error.h"
#include "core/settings/settings_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

std::expected<void, std::string> collapse(Shell& app, const std::shared_ptr<AppState>& state,
                                          const std::shared_ptr<NoticeRecord>& notice, bool collapsed) {
  AppSettings settings = state->settings ? state->settings->current_settings() : AppSettings{};
  if (settings.pick_bar_collapsed != collapsed) {
    if (!state->settings) return std::unexpected(std::string("the settings are not loaded"));
    settings.pick_bar_collapsed = collapsed;
    if (auto stored = state->settings->store_settings(std::move(settings)); !stored)
      return std::unexpected(settings_error_text(std::move(stored.error())));
    set_pick_hint_collapsed(notice, collapsed);
    emit_settings_changed(app, *state, app.state().find<SettingsApplyRecord>().get());
    return {};
  }
  set_pick_hint_collapsed(notice, collapsed);
  return {};
}

}  // namespace

CommandTask field_pick_collapse(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const bool collapsed, call.required<bool>("collapsed"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> state, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<NoticeRecord> notice, call.state<NoticeRecord>());
  Shell& app = call.app();
  auto work = [&app, state, notice, collapsed] { return collapse(app, state, notice, collapsed); };
  QM_CO_ASSIGN_OR_RETURN(auto done, co_await runtime::blocking(call.runtime(), work), task_failure);
  QM_CO_TRY(std::move(done));
  co_return nullptr;
}

}  // namespace qm::app
