#include "app/startup/placing_wiring.h"

#include "app/queue/queue_window_card.h"
#include "app/windows/placing/placing_engine.h"
#include "app/windows/popup/popup_record.h"
#include "os/simulated/desktop.h"
#include "platform/window/pointer_state.h"

namespace qm::app {

void wire_placing(os::Desktop& desktop, PopupRecord& popup) {
  popup.pointer = std::make_shared<const platform::PointerState>(desktop.windows(), desktop.input(), desktop.monitors());
  popup.placing.now = [&clock = desktop.clock()] { return clock.steady_now(); };
  popup.placing.sleep = [&clock = desktop.clock()](std::chrono::milliseconds how_long) { clock.sleep_for(how_long); };
  install_placing(popup);
  install_queue_window_card(popup);
}

}  // namespace qm::app
