#pragma once

#include "base/log.h"

namespace qm::app {

// Field assist's log ("quillmere_lib::field_assist").
inline log::Logger& field_assist_log() { return log::get("quillmere_lib::field_assist"); }

}  // namespace qm::app
