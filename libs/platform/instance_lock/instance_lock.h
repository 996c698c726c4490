#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qm::os {
class FileLock;
class InstanceLocks;
class LocalListener;
}  // namespace qm::os

namespace qm::platform {

// What a second start hands to the instance that already runs.
struct SecondLaunch {
  std::vector<std::string> arguments;  // after the program name
  std::string working_folder;
};
using SecondLaunchHandler = std::function<void(SecondLaunch)>;

// How long a second start waits for the running instance to take its arguments.
inline constexpr std::chrono::milliseconds kHandOverLimit{5000};

// The lock file inside the data folder: its holder writes the folder, and names in it its
// process and the endpoint that takes hand-overs.
inline constexpr std::string_view kInstanceLockFile = "quillmere.lock";

// The hand-over endpoint's name for one user and one data folder path.
std::string single_instance_name(std::uint32_t user_id, const std::filesystem::path& data_dir);

class InstanceLock;

enum class InstanceClaimOutcome {
  kRuns,           // this process holds the data folder and runs
  kHandedOver,     // the instance that holds it took this start's arguments: end with 0
  kHeldElsewhere,  // another process holds it and did not take them: say which, and end
};

struct InstanceClaim {
  InstanceClaimOutcome outcome = InstanceClaimOutcome::kRuns;
  std::unique_ptr<InstanceLock> lock;  // with kRuns
  std::int64_t holder = 0;             // with kHeldElsewhere: the holder's process, 0 when unknown
  // What the start logs (under "quillmere_platform_windows::instance_lock") once its log is up.
  std::vector<std::string> warnings;
};

// One instance per data folder. The folder's writer holds an exclusive lock on its lock file for
// its whole run, which follows the folder whatever path reaches it; a second start hands its
// arguments to the holder over a named endpoint and ends. The endpoint's name is derived from the
// user and the path, so the usual second start finds it at once; the holder also names it in the
// lock file, which is how a start through another path (a symbolic link) finds it. A start hands
// over only to a listener of its own user, as the kernel vouches for it: another user's process
// holding the name gets nothing, and the start runs on its own when the folder is free. When the
// lock cannot be made at all the start runs as the only instance, with a warning.
InstanceClaim claim_instance(os::InstanceLocks& system, const std::filesystem::path& data_dir,
                             const SecondLaunch& launch, std::chrono::milliseconds limit = kHandOverLimit);

// The held claim: the folder's lock and, when it could be made, the hand-over endpoint.
class InstanceLock {
 public:
  InstanceLock(os::InstanceLocks& system, std::unique_ptr<os::FileLock> folder,
               std::unique_ptr<os::LocalListener> listener);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes hand-overs on a thread of its own, one at a time, from processes of the same user
  // only, and calls `handler` with each before answering it.
  void serve(SecondLaunchHandler handler);
  // Ends the serving thread; the lock stays held.
  void stop_serving();

 private:
  os::InstanceLocks& system_;
  std::unique_ptr<os::FileLock> folder_;
  std::unique_ptr<os::LocalListener> listener_;
  std::jthread server_;
};

}  // namespace qm::platform
