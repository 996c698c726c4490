#include "platform/user_consent/wait_async_operation.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "base/expected_macros.h"
#include "os/async_operation.h"

namespace qm::platform {

namespace {

// A manual-reset event: once signalled, every wait returns.
struct Event {
  std::mutex mutex;
  std::condition_variable signalled_cv;
  bool signalled = false;

  void signal() {
    std::lock_guard lock(mutex);
    signalled = true;
    signalled_cv.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex);
    signalled_cv.wait(lock, [this] { return signalled; });
  }
};

}  // namespace

std::expected<std::uint32_t, std::int32_t> wait_async_operation(os::AsyncOperation& operation) {
  QM_ASSIGN_OR_RETURN(const std::uint32_t status, operation.status());
  if (status == os::kAsyncStarted) {
    // Shared with the handler, which the runtime may call from its own thread.
    auto done = std::make_shared<Event>();
    QM_TRY(operation.set_completed([done] { done->signal(); }));
    done->wait();
  }
  return operation.get_results();
}

}  // namespace qm::platform
