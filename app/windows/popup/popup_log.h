#pragma once

#include "base/log.h"

namespace qm::app {

// The popup's log targets.
inline log::Logger& popup_log() { return log::get("quillmere_lib::popup"); }
inline log::Logger& placing_log() { return log::get("quillmere_lib::popup::placing"); }

}  // namespace qm::app
