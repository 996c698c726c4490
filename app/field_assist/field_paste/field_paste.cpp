#include "app/field_assist/field_paste/field_paste.h"

#include "app/field_assist/field_assist_log.h"
#include "app/paste/paste_bookkeeping.h"
#include "app/paste/paste_record.h"
#include "app/paste/paste_road.h"
#include "app/paste/picture_paste.h"
#include "app/state/app_state.h"
#include "base/utf8.h"
#include "core/keys/field_key.h"
#include "core/settings/settings_store.h"
#include "platform/hotkey/hotkey_key.h"
#include "runtime/runtime.h"

namespace qm::app {

namespace {

constexpr std::uint64_t kFieldRestoreDelayMs = 500;

AppSettings settings_of(const AppState& state) {
  return state.settings ? state.settings->current_settings() : AppSettings{};
}

}  // namespace

void send_accept_key_on(const FieldPaste& paste, const AppState& state, std::optional<std::uint64_t> window) {
  const AppSettings settings = settings_of(state);
  auto parsed = parse_field_key_for_role(FieldKeyRole::Accept, settings.field_accept_key);
  const FieldKey key = parsed ? *parsed : builtin_field_key(FieldKeyRole::Accept, kDefaultAcceptKey);
  const auto vk = platform::parse_hotkey_key(key.key);
  if (!vk || !paste.send_chord) return;
  if (window && !(paste.root_in_front && paste.root_in_front(*window))) {
    field_assist_log().info("the accept key is not sent on: its window is no longer in front");
    return;
  }
  paste.send_chord({*vk, key.ctrl, key.shift, key.alt, key.win});
}

void start_desktop_paste(std::shared_ptr<const FieldPaste> paste, DesktopPasteJob job) {
  if (!paste) return;
  if (!paste->runtime) return desktop_paste_job(*paste, std::move(job));
  auto shared_job = std::make_shared<DesktopPasteJob>(std::move(job));
  (void)paste->runtime->post_blocking([paste, shared_job] { desktop_paste_job(*paste, std::move(*shared_job)); });
}

void desktop_paste_job(const FieldPaste& paste, DesktopPasteJob job) {
  const std::shared_ptr<PasteRecord> held = paste.paste_record ? paste.paste_record() : nullptr;
  if (held && held->state) {
    PasteRecord& record = *held;
    if (const auto* picture = std::get_if<paste_content::Picture>(&job.content);
        job.picture_as_file && picture && paste_picture_as_file_if_wanted(record, job.target_window, picture->png, job.clip_ref)) {
      if (job.capture_token && paste.paste_done) paste.paste_done(*job.capture_token);
      return;
    }
    const AppSettings settings = settings_of(*record.state);
    const PasteOptions options{
        .restore_delay_ms = kFieldRestoreDelayMs,
        .erase_count = job.erase_count,
        .opt_out = prepare_clip_for_paste(record, settings, job.clip_ref),
        .restore_previous = settings.restore_clipboard_after_paste,
        .only_if_in_front = true,
        .check_focus = false,
    };
    const PasteResult result = put_clip_on_clipboard(record, job.content, job.target_window, options);
    report_paste_result(record, job.clip_ref, result.restored, result.outcome, false);
    job.content = paste_content::Text{};
    if (std::holds_alternative<paste_outcome::Pasted>(result.outcome)) {
      if (paste.announce_inserted) paste.announce_inserted();
    } else if (std::holds_alternative<paste_outcome::Failed>(result.outcome)) {
      if (job.failure_note) field_assist_log().info("{}", *job.failure_note);
      if (job.send_key_on_failure) send_accept_key_on(paste, *record.state, job.target_window);
    }
  }
  if (job.capture_token && paste.paste_done) paste.paste_done(*job.capture_token);
}

std::uint16_t erase_count_of(std::string_view trigger) {
  const std::size_t count = code_points(trigger).size();
  return count >= 65536 ? 0 : static_cast<std::uint16_t>(count);
}

}  // namespace qm::app
