#pragma once

#include "base/log.h"

namespace qm::app {

// The log of applying settings: hotkeys, Win+V, autostart.
inline log::Logger& settings_apply_log() { return log::get("quillmere_lib::settings_apply"); }

}  // namespace qm::app
