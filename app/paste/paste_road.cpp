#include "app/paste/paste_road.h"

#include <mutex>

#include "app/paste/paste_record.h"
#include "app/paste/picture_paste.h"
#include "app/state/app_state.h"
#include "app/windows/popup/hide_popup.h"
#include "app/windows/popup/popup_keys.h"
#include "app/windows/popup/popup_record.h"
#include "core/settings/settings_store.h"

namespace qm::app {

namespace {

constexpr std::uint64_t kRestoreDelayMs = 500;

AppSettings settings_now(const PasteRecord& paste) {
  return paste.state->settings ? paste.state->settings->current_settings() : AppSettings{};
}

PasteResult result_of(const PasteReport& report) {
  if (const auto* pasted = std::get_if<paste_report::Pasted>(&report)) return {pasted->restored, paste_outcome::Pasted{}};
  if (const auto* only = std::get_if<paste_report::ClipboardOnly>(&report))
    return {false, paste_outcome::ClipboardSetOnly{only->reason}};
  if (std::holds_alternative<paste_report::NoTextField>(report)) return {false, paste_outcome::NotText{}};
  return {false, paste_outcome::Failed{}};
}

// The paste is over: field assist hears that the popup has gone.
void tell_field_assist_popup_closed(PasteRecord& paste) {
  if (paste.popup && paste.popup->seams.send_field_assist)
    paste.popup->seams.send_field_assist(PopupFieldAssistMessage::PopupKeysReleased);
}

}  // namespace

PasteResult put_clip_on_clipboard(PasteRecord& paste, const PasteContent& content, std::optional<std::uint64_t> target,
                                  const PasteOptions& options) {
  const auto& platform = paste.state->platform;
  if (!platform || !platform->paste) return {false, paste_outcome::Failed{}};
  std::lock_guard whole_paste(paste.state->run->paste_lock);
  return result_of(platform->paste->paste_into_target(content, target.value_or(0), options));
}

std::optional<ResolvedClip> resolve_clip_after_paste(PasteRecord& paste, const std::optional<Id>& clip) {
  if (!clip || settings_now(paste).restore_clipboard_after_paste) return std::nullopt;
  auto resolved = resolve_clip_text(paste, *clip, true);
  if (!resolved || !*resolved) return std::nullopt;
  return std::move(**resolved);
}

PasteOutcome paste_clip_into_target(PasteRecord& paste, const PasteContent& content, const PasteSource& source,
                                    RestoreMode restore, std::optional<ResolvedClip> clip_after, bool queue_paste) {
  (void)queue_paste;  // the queue's own paste flag: nothing of the platform's paste reads it
  PopupRecord* popup = paste.popup.get();
  if (popup) {
    popup->pasting_into_target.exchange(true);
    hide_popup(*popup, false);
  }
  const std::optional<std::uint64_t> target = popup ? popup->paste_target.get() : std::nullopt;

  if (const auto* picture = std::get_if<paste_content::Picture>(&content);
      picture && paste_picture_as_file_if_wanted(paste, target, picture->png, source)) {
    if (popup) popup->pasting_into_target.store(false);
    tell_field_assist_popup_closed(paste);
    return paste_outcome::Pasted{};
  }

  const AppSettings settings = settings_now(paste);
  const PasteOptions options{
      .restore_delay_ms = kRestoreDelayMs,
      .erase_count = 0,
      .opt_out = prepare_clip_for_paste(paste, settings, source),
      .restore_previous = settings.restore_clipboard_after_paste || restore != RestoreMode::BySetting,
      .only_if_in_front = false,
      .check_focus = true,
  };
  const PasteResult result = put_clip_on_clipboard(paste, content, target, options);

  if (popup) {
    popup->pasting_into_target.store(false);
    if (popup->popup_sticky.load()) emit_popup_keys(*popup);
  }
  report_paste_result(paste, source, result.restored, result.outcome, true);
  if (clip_after && result.restored) {
    const OptOutMode visibility = prepare_clip_for_paste(paste, settings_now(paste), clip_after->source);
    (void)copy_clip_to_clipboard(paste, clip_after->content, clip_after->source, visibility);
  }
  tell_field_assist_popup_closed(paste);
  return result.outcome;
}

}  // namespace qm::app
