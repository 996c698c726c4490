#include "app/startup/popup_wiring.h"

#include "app/key_capture/key_capture_record.h"
#include "app/shell/state_store.h"
#include "app/startup/module_loader.h"
#include "app/startup/text_recognition_module.h"
#include "app/state/app_state.h"
#include "app/windows/popup/install_popup.h"
#include "app/windows/popup/popup_record.h"
#include "app/windows/popup/prepare_popup_target.h"
#include "app/windows/queue/install_queue_window.h"
#include "os/simulated/desktop.h"
#include "platform/automation/page_address.h"
#include "runtime/runtime.h"

namespace qm::app {

namespace {

void prepare_popup_targets(os::Desktop& desktop, const std::shared_ptr<PopupRecord>& popup, runtime::Runtime& jobs) {
  if (!popup) return;
  auto reader = std::make_shared<const platform::PageAddressReader>(
      desktop.com(), desktop.automation(), desktop.windows(), [&clock = desktop.clock()] { return clock.steady_now(); });
  popup->read_page_address = [reader](std::uint64_t window, std::string_view process) {
    return reader->page_address_of_window(window, process);
  };
  use_popup_target_preparation(popup, jobs);
}

}  // namespace

void wire_popup(Shell& app, os::Desktop& desktop, const std::shared_ptr<AppState>& state, StateStore& records,
                runtime::Runtime& jobs) {
  install_popup(app, state,
                {.ocr = std::make_shared<const ModuleTextRecognition>(desktop.locale(),
                                                                      module_beside_program(kTextRecognitionModule)),
                 .system = PopupSystem{desktop.windows(), desktop.monitors(), desktop.processes(), desktop.threads()},
                 .win_events = &desktop.win_events(),
                 .key_capture = records.find<KeyCaptureRecord>()->key_capture,
                 .queue = install_queue_window(records)},
                records);
  prepare_popup_targets(desktop, records.find<PopupRecord>(), jobs);
}

}  // namespace qm::app
