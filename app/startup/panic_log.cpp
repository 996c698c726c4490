#include "app/startup/panic_log.h"

#include <atomic>
#include <exception>

#include <sys/types.h>
#include <unistd.h>

#include "base/log.h"
#include "runtime/exception_text.h"

namespace qm::app {

namespace {

constexpr std::string_view kPanicLogTarget = "quillmere_lib::panic_log";

std::atomic<PanicHook> g_previous{nullptr};

std::string thread_label(const std::string& registered) {
  if (registered != "<unnamed>") return registered;  // the registry's word for "no name"
  return gettid() == getpid() ? "main" : "unnamed";
}

[[noreturn]] void on_terminate() {
  // std::terminate keeps no source location of its cause; the report points here.
  panic(runtime::exception_text(std::current_exception()));
}

}  // namespace

void log_panic(const PanicInfo& info) {
  auto& logger = log::get(kPanicLogTarget);
  if (logger.should_log(log::Level::kError)) {
    logger.error("panic on thread '{}' at {}:{}:{}: {}", thread_label(info.thread_name), info.file, info.line,
                 info.column, info.message);
  }
  logger.flush();
  if (PanicHook previous = g_previous.load()) previous(info);
}

void install_panic_log() {
  PanicHook previous = set_panic_hook(&log_panic);
  if (previous != &log_panic) g_previous.store(previous);
  std::set_terminate(&on_terminate);
}

}  // namespace qm::app
