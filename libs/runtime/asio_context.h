#pragma once

// For the few sources that need Asio itself (sockets, their own timers). Everything else uses
// runtime.h and task.h, which keep Asio's bulk out of their includers.

#include <asio/io_context.hpp>

#include "runtime/runtime.h"

namespace qm::runtime {

// The executor of the runtime's worker threads. Work must reach it only while the runtime is
// not stopping (post() and spawn() check that); it is destroyed by shutdown().
asio::io_context& io_context(Runtime& runtime);

}  // namespace qm::runtime
