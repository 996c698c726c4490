#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::app {

// What a second start hands to the instance that already runs.
struct SecondLaunch {
  std::vector<std::string> arguments;  // after the program name
  std::string working_folder;
};
using SecondLaunchHandler = std::function<void(SecondLaunch)>;

// How long a second start waits for the running instance to take its arguments.
inline constexpr std::chrono::milliseconds kHandOverLimit{5000};

// The name of the single-instance lock of one user and one data folder, so that no two
// processes ever open the same database, whatever their session.
std::string single_instance_name(const std::filesystem::path& data_dir);

// The single-instance lock, held while the object lives. It is a listening Unix-domain socket in
// the abstract namespace: the kernel lets one process bind a name and frees it when that process
// ends, however it ends, so a killed instance never leaves a stale lock. The same socket carries
// the hand-over of a second start's arguments.
class SingleInstance {
 public:
  // Tries to take the lock. When the lock cannot be made at all, a warning is logged and the
  // start goes on as the only instance.
  static std::unique_ptr<SingleInstance> claim(const std::string& name);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // False when another process holds the lock.
  bool held() const { return held_; }
  // The first instance: takes hand-overs on a thread of its own, one at a time, from processes of
  // the same user only, and calls `handler` with each before answering it.
  void serve(SecondLaunchHandler handler);
  // Ends the serving thread; the lock stays held.
  void stop_serving();

  struct Server;

 private:
  SingleInstance(int fd, bool held);
  int fd_ = -1;
  bool held_ = true;
  std::unique_ptr<Server> server_;
};

// A second start: hands the launch to the instance that holds the lock `name`; true when it
// answered within `limit`.
bool hand_over(const std::string& name, const SecondLaunch& launch,
               std::chrono::milliseconds limit = kHandOverLimit);

}  // namespace qm::app
