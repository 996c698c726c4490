#pragma once

#include "base/log.h"

namespace qm {

// The log target of the master key and the data folder's recovery.
inline log::Logger& crypto_log() { return log::get("quillmere_core::crypto"); }

}  // namespace qm
