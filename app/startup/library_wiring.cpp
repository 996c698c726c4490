#include "app/startup/library_wiring.h"

#include "app/commands/library/unmask_with_consent.h"
#include "app/state/app_state.h"
#include "app/windows/popup/popup_record.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_accounts.h"
#include "os/simulated/simulated_com.h"
#include "os/simulated/simulated_consent.h"
#include "os/simulated/simulated_monitors.h"
#include "os/simulated/simulated_threads.h"
#include "os/simulated/simulated_windows.h"
#include "platform/user_consent/user_consent.h"

namespace qm::app {

void wire_library(os::Desktop& desktop, const std::shared_ptr<AppState>& state, PopupRecord* popup) {
  state->verify_user_presence = [&desktop](std::optional<std::uint64_t> owner, std::string_view message) {
    return platform::verify_user_presence({desktop.threads(), desktop.windows(), desktop.monitors(), desktop.com(),
                                           desktop.consent(), desktop.accounts()},
                                          owner.value_or(0), message);
  };
  if (!popup) return;
  popup->seams.unmask_consent_text = [weak = std::weak_ptr(state)](const Id& clip, std::optional<std::uint64_t> owner)
      -> std::expected<UnmaskStatus, std::string> {
    const auto held = weak.lock();
    if (!held) return UnmaskStatus::Unavailable;
    return unmask_with_consent(*held, clip, owner);
  };
}

}  // namespace qm::app
