#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os/threads.h"

namespace qm::os {

// Real threads with the stand-in's thread ids, in a process whose id the desktop chooses.
class SimulatedThreads final : public Threads {
 public:
  explicit SimulatedThreads(std::uint32_t process_id) : process_id_(process_id) {}
  std::uint32_t current_process_id() const override;
  std::uint32_t current_thread_id() const override;
  std::expected<std::thread, std::string> create_thread(std::string name,
                                                        std::move_only_function<void()> body) override;
  std::expected<void, std::uint32_t> set_current_thread_priority(int priority) override;

  // The priority a thread set for itself (0, normal, until it sets one).
  int thread_priority(std::uint32_t thread_id) const;
  // Makes every following priority change fail with `error` until cleared.
  void set_priority_failure(std::optional<std::uint32_t> error);

  // Makes every following create_thread fail with `error_text` (as a system out of resources
  // would) until cleared with std::nullopt.
  void set_creation_failure(std::optional<std::string> error_text);

  // The names of the threads it started that still run (their bodies, and what the bodies held,
  // not yet let go), in name order: what a test's owner left running when it ended.
  std::vector<std::string> running_threads() const;

 private:
  struct Running {
    std::mutex mutex;
    std::multiset<std::string> names;
  };
  const std::uint32_t process_id_;
  mutable std::mutex mutex_;
  std::optional<std::string> failure_;
  std::optional<std::uint32_t> priority_failure_;
  std::map<std::uint32_t, int> priorities_;
  // Shared with the threads, which may outlive the desktop (the fault a test looks for).
  std::shared_ptr<Running> running_ = std::make_shared<Running>();
};

}  // namespace qm::os
