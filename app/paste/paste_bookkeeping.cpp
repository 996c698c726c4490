#include "app/paste/paste_bookkeeping.h"

#include "app/paste/paste_record.h"
#include "app/state/app_state.h"
#include "app/state/platform_services.h"
#include "app/windows/popup/popup_record.h"
#include "base/log.h"
#include "core/capture/capture_host.h"
#include "core/capture/paste_handoff.h"
#include "core/policy/policy_reader.h"
#include "core/settings/settings_store.h"
#include "core/store/clips/marks.h"
#include "core/store/sqlite_clip_store.h"

namespace qm::app {

namespace {

log::Logger& bookkeeping_log() { return log::get("quillmere_lib::popup"); }
log::Logger& popup_commands_log() { return log::get("quillmere_lib::commands::popup"); }

OptOutMode handoff_mode_of(PasteRecord& paste, const AppSettings& settings, const std::optional<Id>& clip_id) {
  if (!clip_id) return paste_handoff_mode(settings, nullptr, true);
  auto read = paste.state->store->get_clip(*clip_id);
  if (!read) {
    bookkeeping_log().warn("clip {} could not be read for the handoff decision: {}", id_text(*clip_id),
                           read.error().text());
    return paste_handoff_mode(settings, nullptr, false);
  }
  return paste_handoff_mode(settings, *read ? &**read : nullptr, read->has_value());
}

void toast(PasteRecord& paste, std::string_view key) {
  if (paste.popup && paste.popup->seams.show_toast) paste.popup->seams.show_toast(key);
}

std::string_view reason_toast(ClipboardOnlyReason reason) {
  switch (reason) {
    case ClipboardOnlyReason::NoTarget: return "toast.copied";
    case ClipboardOnlyReason::NotActivated: return "toast.pasteNotActivated";
    case ClipboardOnlyReason::Elevated: return "toast.pasteElevated";
    case ClipboardOnlyReason::ElevatedNotActivated: break;
  }
  return "toast.pasteElevatedSwitch";
}

}  // namespace

std::string_view paste_outcome_text(const PasteOutcome& outcome) {
  if (std::holds_alternative<paste_outcome::Pasted>(outcome)) return "pasted";
  if (std::holds_alternative<paste_outcome::ClipboardSetOnly>(outcome)) return "clipboardSetOnly";
  return "failed";
}

OptOutMode prepare_clip_for_paste(PasteRecord& paste, const AppSettings& settings, const PasteSource& source) {
  // The policy's blocked programs count as excluded ones: their clips stay out of the history.
  const auto& platform = paste.state->platform;
  const std::vector<std::string> blocked =
      platform && platform->policy ? platform->policy->policy_list(PolicyValueName::kAdditionalBlockedProcesses)
                                   : std::vector<std::string>{};
  std::optional<AppSettings> widened;
  if (!blocked.empty()) {
    widened = settings;
    for (const std::string& name : blocked) widened->excluded_apps.push_back(ExcludedApp{name});
  }
  const AppSettings& in_force = widened ? *widened : settings;
  const OptOutMode own = handoff_mode_of(paste, in_force, source.clip);
  if (!source.clipboard_clip || own == OptOutMode::HistoryAndCloud) return own;
  return stricter_opt_out(own, handoff_mode_of(paste, in_force, source.clipboard_clip));
}

void note_clip_pasted(PasteRecord& paste, const std::optional<Id>& clip) {
  if (!clip) return;
  if (auto marked = set_last_pasted(*paste.state->store, *clip); !marked)
    bookkeeping_log().warn("recording the paste of clip {} failed: {}", id_text(*clip), marked.error().text());
  if (paste.notices.forget_clip_reminders) paste.notices.forget_clip_reminders(*clip);
}

void note_clipboard_holds(PasteRecord& paste, const PasteSource& source) {
  if (!paste.host) return;
  if (source.clip && source.stored_text_unchanged) {
    paste.host->set_current_clip(source.clip);
    paste.host->publish_capture_status(source.clip, false);
  } else if (source.clip && source.from_stored_clip) {
    paste.host->set_current_clip(std::nullopt);
    paste.host->publish_capture_status(source.clip, false);
  } else {
    paste.host->set_current_clip(std::nullopt);
    paste.host->publish_capture_status(std::nullopt, false);
  }
}

bool copy_clip_to_clipboard(PasteRecord& paste, const PasteContent& content, const PasteSource& source,
                            OptOutMode visibility) {
  const auto& platform = paste.state->platform;
  std::expected<void, PlatformError> written = std::unexpected(PlatformError::unsupported("the paste service"));
  if (platform && platform->paste) written = platform->paste->write_for_paste(content, visibility);
  if (!written) {
    popup_commands_log().warn("copying to the clipboard failed: {}", platform_error_text(written.error()));
    return false;
  }
  note_clipboard_holds(paste, source);
  return true;
}

void report_paste_result(PasteRecord& paste, const PasteSource& source, bool restored, const PasteOutcome& outcome,
                         bool report_failures) {
  if (std::holds_alternative<paste_outcome::Pasted>(outcome)) {
    if (!restored) note_clipboard_holds(paste, source);
    note_clip_pasted(paste, source.clip);
  } else if (const auto* only = std::get_if<paste_outcome::ClipboardSetOnly>(&outcome)) {
    note_clipboard_holds(paste, source);
    toast(paste, reason_toast(only->reason));
  } else if (std::holds_alternative<paste_outcome::NotText>(outcome)) {
    toast(paste, "toast.noTextTarget");
  } else {
    note_clipboard_holds(paste, PasteSource{});
    if (report_failures) toast(paste, "toast.pasteError");
  }
}

}  // namespace qm::app
