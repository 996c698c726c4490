#include "app/commands/settings/save_settings_record.h"

#include "app/capture/capture_record.h"
#include "app/commands/settings/apply_settings.h"
#include "app/commands/settings/settings_apply_log.h"
#include "app/dispatch/library_events.h"
#include "app/shell/shell.h"
#include "app/shell/state_store.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "base/log.h"
#include "core/capture/capture_host.h"
#include "core/settings/saved_settings.h"
#include "core/settings/settings_store.h"
#include "platform/autostart/autostart_entry.h"

namespace qm::app {

namespace {

log::Logger& commands_log() { return log::get("quillmere_lib::commands::settings"); }

void apply_clip_limits(Shell& shell, std::uint32_t max_clips) {
  const auto capture = shell.state().find<CaptureRecord>();
  if (!capture || !capture->host) return;
  auto removed = capture->host->apply_retention(max_clips);
  if (!removed) {
    commands_log().warn("applying the new limits failed: {}", removed.error().text());
    return;
  }
  if (*removed == 0) return;
  commands_log().info("the new limits removed {} clip(s)", *removed);
  emit_library_changed(shell, true, false);
}

}  // namespace

std::expected<SettingsPayload, std::string> save_settings_record(Shell& shell, AppState& app, SettingsApplyRecord& apply,
                                                                 const AppSettings& page,
                                                                 std::optional<std::span<const std::string>> changed) {
  if (!app.settings) return std::unexpected(std::string("io: the settings store is missing"));
  std::lock_guard one_save(apply.save_mutex);
  // Read, reconcile and store under the store's update: what another command writes meanwhile
  // is the record in force here, so a key the page did not change keeps it.
  auto stored = app.settings->update_settings([&](AppSettings& in_force) {
    AppSettings saved = page;
    if (changed) {
      auto taken = take_changed_settings(page, in_force, *changed);
      if (!taken) {
        commands_log().warn("the changed settings could not be taken: {}", taken.error());
        return;
      }
      saved = std::move(*taken);
    }
    in_force = normalize_saved_settings(std::move(saved), in_force);
  });
  if (!stored) return std::unexpected(fmt_settings_error(stored.error()));

  const auto* autostart = app.platform ? app.platform->autostart.get() : nullptr;
  if (stored->autostart && autostart && autostart->autostart_blocked_by_user()) {
    if (auto lifted = autostart->autostart_set(true); !lifted)
      settings_apply_log().warn("lifting the Task Manager switch-off failed: {}", platform_error_text(lifted.error()));
  }
  apply_settings(shell, app, apply, *stored, true);
  apply_clip_limits(shell, stored->max_clips);
  return build_settings_payload(app, &apply);
}

}  // namespace qm::app
