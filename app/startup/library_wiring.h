#pragma once

#include <memory>

namespace qm::os {
class Desktop;
}

namespace qm::app {

struct AppState;
struct PopupRecord;

// The library's commands over the desktop: the consent prompt through the desktop's verifier and
// credential dialog, which the popup's unmask reaches through its seam as well.
void wire_library(os::Desktop& desktop, const std::shared_ptr<AppState>& state, PopupRecord* popup);

}  // namespace qm::app
