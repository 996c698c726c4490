#include "os/simulated/thread_ids.h"

#include <atomic>
#include <vector>

namespace qm::os {

namespace {

// Windows gives thread ids in steps of four; so does the stand-in, which keeps them apart from
// small numbers a test might use as other ids.
constexpr std::uint32_t kFirstThreadId = 0x1000;
constexpr std::uint32_t kThreadIdStep = 4;

std::atomic<std::uint32_t> g_next_id{kFirstThreadId};

std::uint32_t allocate_id() { return g_next_id.fetch_add(kThreadIdStep); }

struct ExitHooks {
  std::vector<std::function<void()>> hooks;
  ~ExitHooks() {
    for (auto& hook : hooks) hook();
  }
};

thread_local std::uint32_t t_id = 0;
thread_local ExitHooks t_exit_hooks;

}  // namespace

std::uint32_t current_thread_id() {
  if (t_id == 0) t_id = allocate_id();
  return t_id;
}

std::uint32_t new_foreign_thread_id() { return allocate_id(); }

void at_current_thread_exit(std::function<void()> on_exit) { t_exit_hooks.hooks.push_back(std::move(on_exit)); }

}  // namespace qm::os
