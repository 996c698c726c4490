#include <nlohmann/json.hpp>

#include "app/commands/popup/popup_commands.h"
#include "app/dispatch/id_argument.h"
#include "app/dispatch/library_events.h"
#include "app/windows/popup/popup_keys.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/popup_windows.h"
#include "runtime/task.h"

namespace qm::app {

namespace {

// The consent prompt, owned by the popup, with the keyboard on the popup while it asks; its loss
// of the focus to the prompt is the program's own doing.
std::expected<UnmaskStatus, std::string> ask_and_unmask(PopupRecord& popup, const Id& clip) {
  const bool took = popup_editor_take_keyboard(popup);
  const auto owner = popup_hwnd(popup);
  popup.handing_over_foreground.store(true);
  std::expected<UnmaskStatus, std::string> status = UnmaskStatus::Unavailable;
  if (popup.seams.unmask_consent_text) status = popup.seams.unmask_consent_text(clip, owner);
  popup.handing_over_foreground.store(false);
  if (took) popup_editor_release_keyboard(popup);
  return status;
}

void toast(const PopupRecord& popup, std::string_view key) {
  if (popup.seams.show_toast) popup.seams.show_toast(key);
}

}  // namespace

CommandTask popup_clip_unmask(Call& call) {
  QM_CO_ASSIGN_OR_RETURN(const Id clip, required_id_argument(call, "id", "clip"));
  QM_CO_ASSIGN_OR_RETURN(const std::shared_ptr<PopupRecord> popup, call.state<PopupRecord>());
  auto done = co_await runtime::blocking(call.runtime(), [&] { return ask_and_unmask(*popup, clip); });
  std::expected<UnmaskStatus, std::string> status =
      done ? std::move(*done) : std::unexpected(task_failure(done.error()));
  if (!status) {
    toast(*popup, "library.toast.actionFailed");
    co_return std::unexpected(std::move(status.error()));
  }
  switch (*status) {
    case UnmaskStatus::Unmasked:
    case UnmaskStatus::NotMasked:
      emit_library_changed(call.app(), true, false);
      toast(*popup, "library.toast.unmasked");
      break;
    case UnmaskStatus::Unavailable: toast(*popup, "library.toast.unmaskUnavailable"); break;
    case UnmaskStatus::Declined: break;
  }
  co_return nlohmann::ordered_json(kUnmaskStatusNames[static_cast<std::size_t>(*status)]);
}

}  // namespace qm::app
