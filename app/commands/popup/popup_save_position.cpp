#include <future>

#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/commands/settings/apply_settings.h"
#include "app/commands/settings/settings_payload.h"
#include "app/dispatch/handlers.h"
#include "app/shell/shell.h"
#include "app/state/app_state.h"
#include "app/windows/placing/placing_engine.h"
#include "app/windows/popup/popup_keys.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/queue/queue_window_record.h"
#include "core/settings/settings_error.h"
#include "core/settings/settings_store.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

constexpr std::string_view kClosing = "Quillmere is closing";

// The measuring job's answer, waited for on the blocking pool: the event loop reads the windows.
std::expected<PlaceToSave, std::string> measured_on_event_loop(Shell& shell, const std::shared_ptr<PopupRecord>& popup) {
  auto reply = std::make_shared<std::promise<std::expected<PlaceToSave, std::string>>>();
  auto answer = reply->get_future();
  if (!shell.post([reply, popup] { reply->set_value(measure_place_to_save(*popup)); }))
    return std::unexpected(std::string(kClosing));
  reply.reset();  // the job holds the only promise: dropped unrun, it breaks the future
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return std::unexpected(std::string(kClosing));
  }
}

}  // namespace

CommandTask popup_save_position(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<AppState> app, call.state<AppState>());
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  const auto apply = call.state<SettingsApplyRecord>();
  const std::shared_ptr<SettingsApplyRecord> applying = apply ? *apply : nullptr;
  Shell& shell = call.app();
  auto run = [&]() -> CommandResult {
    QM_ASSIGN_OR_RETURN(PlaceToSave measured, measured_on_event_loop(shell, popup));
    CommandResult answer = std::unexpected(std::string("io: the settings store is missing"));
    bool saved = false;
    if (app->settings) {
      std::unique_lock one_save = applying ? std::unique_lock(applying->save_mutex) : std::unique_lock<std::mutex>();
      // Written into the record in force when it is stored: a change another command made
      // meanwhile stays.
      auto stored = app->settings->update_settings(
          [&](AppSettings& in_force) { core::apply_place_to_settings(in_force, measured.place); });
      if (!stored) {
        answer = std::unexpected(settings_error_text(std::move(stored.error())));
      } else {
        if (popup->queue) {
          std::lock_guard lock(popup->queue->place_lock);
          popup->queue->dragged_place.reset();  // the settings hold the place now
        }
        const AppSettings record = app->settings->current_settings();
        if (applying) apply_settings(shell, *app, *applying, record, true);
        answer = settings_payload_json(build_settings_payload(*app, applying.get()));
        saved = true;
      }
    }
    measured.hold.reset();  // the queue window refreshes once, with the settings in force
    end_placing(*popup, saved);
    return answer;
  };
  QM_CO_ASSIGN_OR_RETURN(CommandResult answer, co_await runtime::blocking(call.runtime(), run), task_failure);
  co_return answer;
}

}  // namespace qm::app
