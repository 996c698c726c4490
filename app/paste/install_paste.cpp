#include "app/paste/install_paste.h"

#include "app/capture/capture_record.h"
#include "app/paste/clip_resolution.h"
#include "app/paste/paste_record.h"
#include "app/paste/picture_paste.h"
#include "app/shell/state_store.h"
#include "app/state/app_state.h"
#include "app/windows/popup/popup_record.h"

namespace qm::app {

void install_paste(std::shared_ptr<AppState> state, StateStore& records, PasteParts parts) {
  auto paste = std::make_shared<PasteRecord>();
  paste->state = state;
  paste->popup = records.find<PopupRecord>();
  if (auto capture = records.find<CaptureRecord>()) paste->host = capture->host;
  paste->explorer_folder_of_window = std::move(parts.explorer_folder_of_window);
  paste->notices = std::move(parts.notices);
  // Held weakly: the shared state must not keep the record that holds it.
  state->clipboard_text = [weak = std::weak_ptr(paste)]() -> std::optional<std::string> {
    auto held = weak.lock();
    if (!held) return std::nullopt;
    auto value = read_clipboard_for_placeholder(*held);
    if (!value) return std::nullopt;
    return std::move(value->text);
  };
  state->run->add_stop_step([weak = std::weak_ptr(paste)] {
    if (auto held = weak.lock()) held->picture_workers.join_all();
  });
  records.manage<PasteRecord>(std::move(paste));
}

void start_picture_paste_worker(const std::shared_ptr<PasteRecord>& paste, std::uint64_t window) {
  if (!paste) return;
  paste->picture_workers.start([weak = std::weak_ptr(paste), window] { picture_paste_worker(weak, window); });
}

}  // namespace qm::app
