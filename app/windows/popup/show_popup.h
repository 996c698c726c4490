#pragma once

#include "app/windows/popup/popup_request.h"

namespace qm::app {

struct PopupRecord;

// Shows and places the popup (the event-loop thread; every opener posts it there): remembers the
// window in front as the paste target, places the popup as the request asks, shows it without
// taking the activation, and lets the target keep the foreground while key capture collects its
// keys for the popup, or gives the popup the foreground where capture cannot serve. A sticky
// popup already on screen only takes the keys back. Failures are logged.
void show_popup(PopupRecord& popup, OpenStart press, PopupRequest request);

// What every show and hide ends with: positioning mode's cloak and transitions come off, and the
// queue window refreshes itself.
void finish_popup_change(PopupRecord& popup);

}  // namespace qm::app
