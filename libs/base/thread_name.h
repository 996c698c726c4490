#pragma once

#include <string>
#include <string_view>

namespace qm {

// Names the calling thread. The system keeps only 15 characters; the registry keeps the whole
// name so that log lines can show it.
void set_current_thread_name(std::string_view name);

// The registered name of the calling thread, or "<unnamed>".
std::string current_thread_name();

}  // namespace qm
