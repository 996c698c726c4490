#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace qm::testing {

// A session keyring of the test's own: a private session bus (dbus-run-session) and a Secret
// Service on it (gnome-keyring-daemon) whose keyrings live under `home`. Both processes are started
// here and ended here, by their process ids; the bus also ends when this process does.
//
// A machine without dbus-run-session, gnome-keyring-daemon or gdbus gives an error(): the tests
// that need the keyring fail then (scripts/setup installs them).
struct KeyringOptions {
  // Unlocks the login keyring (making it on first use). Without one the daemon's keyrings stay
  // locked, and a home without keyrings has none at all.
  std::optional<std::string> password;
  bool daemon = true;            // false: a bus that offers no Secret Service
  bool refuse_searches = false;  // the bus refuses every item search, as a denying policy would
};

class PrivateKeyring {
 public:
  PrivateKeyring(std::filesystem::path home, KeyringOptions options);
  ~PrivateKeyring();
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  // Empty when the bus and the daemon are up.
  const std::string& error() const { return error_; }
  const std::string& bus_address() const { return bus_address_; }
  // The environment entry that points a process at this keyring's bus.
  std::string bus_variable() const { return "DBUS_SESSION_BUS_ADDRESS=" + bus_address_; }

 private:
  bool start_bus(bool refuse_searches);
  bool start_daemon(const std::optional<std::string>& password);
  void stop();

  std::filesystem::path home_;
  std::string error_;
  std::string bus_address_;
  pid_t bus_pid_ = -1;
  int bus_hold_ = -1;  // the bus runs while this pipe is open
  pid_t daemon_pid_ = -1;
};

}  // namespace qm::testing
