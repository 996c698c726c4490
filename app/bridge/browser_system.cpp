#include "app/bridge/browser_system.h"

namespace qm::app {

std::int64_t RunningSince::browser_running_for(const std::string& key, bool running, std::int64_t now_ms) {
  std::lock_guard lock(mutex_);
  if (!running) {
    since_.erase(key);
    return 0;
  }
  const std::int64_t since = since_.try_emplace(key, now_ms).first->second;
  return now_ms > since ? (now_ms - since) / 1000 : 0;
}

}  // namespace qm::app
