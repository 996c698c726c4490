#include "runtime/thread_start.h"

#include <exception>

#include "base/check.h"
#include "base/thread_name.h"
#include "runtime/exception_text.h"

namespace qm::runtime {

std::jthread start_thread(std::string name, std::move_only_function<void()> entry,
                          std::source_location where) {
  return std::jthread([name = std::move(name), entry = std::move(entry), where]() mutable {
    set_current_thread_name(name);
    try {
      entry();
    } catch (...) {
      panic(exception_text(std::current_exception()), where);
    }
  });
}

}  // namespace qm::runtime
