#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/extension_presence/extension_presence.h"
#include "platform/native_host/native_host.h"
#include "platform/registry/registry_access.h"

namespace qm::app {

// A browser registered in the Start menu: its key (the program's file name, lower-cased), its
// display name and its program.
struct StartMenuBrowser {
  std::string key;
  std::string name;
  std::string path;
  bool operator==(const StartMenuBrowser&) const = default;
};

// What the browser commands ask of the machine. Each unset port counts as an empty source:
// no browsers, no default program, nothing running, no registration.
struct BrowserSystem {
  std::function<std::vector<StartMenuBrowser>()> start_menu_browsers;
  // The path of the program that opens "https" links.
  std::function<std::optional<std::string>()> default_https_program;
  // The lower-cased program file names of the running processes, one snapshot a call.
  std::function<std::set<std::string, std::less<>>()> running_programs;
  // A running browser's profile folder, from its command line.
  std::function<std::optional<std::string>(std::uint32_t process_id)> profile_dir_of_process;
  platform::EnvironmentLookup environment;
  // Starts a program with one argument and does not wait for it; the system's error text.
  std::function<std::expected<void, std::string>(const std::string& program, const std::string& argument)>
      start_program;
  // The host's registration record; none when the program's own path cannot be read.
  std::function<std::optional<platform::NativeHost>()> native_host;
  // True when it changed something.
  std::function<bool(const platform::NativeHost&)> register_native_host;
  std::function<std::optional<platform::BrowserRegistration>(const platform::NativeHost&, std::string_view key)>
      check_registration;
};

// When each browser was first seen running by the overview, kept for the run.
class RunningSince {
 public:
  // Whole seconds since the browser was first seen running (0 when `now` is earlier); a browser
  // that does not run is forgotten and gives 0.
  std::int64_t browser_running_for(const std::string& key, bool running, std::int64_t now_ms);

 private:
  std::mutex mutex_;
  std::map<std::string, std::int64_t, std::less<>> since_;
};

}  // namespace qm::app
