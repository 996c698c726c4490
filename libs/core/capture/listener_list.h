#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qm {

// A list of shared callables behind its own lock. Callers copy the list under the lock and call
// the copies after releasing it, in registration order: a listener may register another or set
// off a further event without a deadlock, and one added during a call is first called next time.
template <typename... Args>
class ListenerList {
 public:
  using Listener = std::function<void(Args...)>;

  void add(Listener listener) {
    auto shared = std::make_shared<const Listener>(std::move(listener));
    std::lock_guard lock(mutex_);
    listeners_.push_back(std::move(shared));
  }

  template <typename... Given>
  void notify(Given&&... args) const {
    std::vector<std::shared_ptr<const Listener>> copies;
    {
      std::lock_guard lock(mutex_);
      copies = listeners_;
    }
    for (const auto& listener : copies) (*listener)(args...);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<const Listener>> listeners_;
};

}  // namespace qm
