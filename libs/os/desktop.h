#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace qm::os {

class SimulatedLocale;
class SimulatedProtect;

// The simulated desktop: one per process in the program, one per test in tests. It holds the
// signed-in user, the folder of persistent system state and every facility the platform services
// call. Tests drive it the way a user and other programs would drive a real desktop.
class Desktop {
 public:
  // State under os_root(); the signed-in user is the Linux user.
  Desktop();
  // State under `root`.
  explicit Desktop(std::filesystem::path root);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // Where persistent system state lives (registry hives, data-protection secrets).
  const std::filesystem::path& root() const;

  // The signed-in user. Per-user state (the data-protection secret, the current-user registry
  // hive) is kept apart by this name.
  std::string current_user() const;
  // Switches the signed-in user; tests use it to act as another account.
  void set_current_user(std::string name);

  SimulatedProtect& protect();
  SimulatedLocale& locale();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qm::os
