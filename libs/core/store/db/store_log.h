#pragma once

#include "base/log.h"

namespace qm {

// The log target of every line the clip store writes.
inline log::Logger& store_log() { return log::get("quillmere_core::storage_impl::sqlite"); }

}  // namespace qm
