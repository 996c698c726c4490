#pragma once

#include <functional>
#include <source_location>
#include <string>
#include <thread>

namespace qm::runtime {

// The one way the program starts a thread: the thread carries `name` in the thread-name
// registry from its first instruction, and an exception that escapes `entry` is a broken
// invariant: it ends the process through the panic hook, reported at the place that started the
// thread (C++ keeps no throw site), with the exception's text as the message.
std::jthread start_thread(std::string name, std::move_only_function<void()> entry,
                          std::source_location where = std::source_location::current());

}  // namespace qm::runtime
