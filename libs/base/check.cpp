#include "base/check.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "base/thread_name.h"

namespace qm {

namespace {

void default_hook(const PanicInfo& info) {
  std::fprintf(stderr, "panic on thread '%s' at %s:%u:%u: %s\n", info.thread_name.c_str(),
               info.file.c_str(), info.line, info.column, info.message.c_str());
}

std::atomic<PanicHook> g_hook{&default_hook};
thread_local bool t_panicking = false;

}  // namespace

PanicHook set_panic_hook(PanicHook hook) { return g_hook.exchange(hook ? hook : &default_hook); }

void panic(std::string_view message, std::source_location where) {
  if (!t_panicking) {
    t_panicking = true;
    PanicInfo info{current_thread_name(), message.empty() ? std::string("(no message)") : std::string(message),
                   where.file_name(), static_cast<unsigned>(where.line()),
                   static_cast<unsigned>(where.column())};
    g_hook.load()(info);
  }
  std::abort();
}

}  // namespace qm
