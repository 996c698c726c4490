#pragma once

#include <cstdint>
#include <functional>

namespace qm::os {

// The calling thread's system thread id. Ids are the process's, like the kernel's: every desktop
// in the process sees the same id for a thread, and an id is never given out twice, so a thread
// that ended cannot be mistaken for a new one.
std::uint32_t current_thread_id();

// A fresh id for a thread of another program that tests act as; it never names a real thread.
std::uint32_t new_foreign_thread_id();

// Runs `on_exit` on the calling thread when it ends (after its entry function returned), in the
// order of registration. The system uses it to take down a thread's queue and windows.
void at_current_thread_exit(std::function<void()> on_exit);

}  // namespace qm::os
