#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry_access.h"

namespace qm::os {
class Registry;
}

namespace qm::platform {

// A browser registered for the Start menu and the default-programs settings.
struct InstalledBrowser {
  std::string exe;   // the program's file name, lower-cased, ending in ".exe": its identity here
  std::string name;  // the registered display name, else the registration's key name
  std::string path;  // the program path of its open command, letter case kept
  bool flag = false;  // never set by this listing
  friend bool operator==(const InstalledBrowser&, const InstalledBrowser&) = default;
};

// The browsers under "Clients\StartMenuInternet" of the current user, the machine and the
// machine's 32-bit programs, in that order; the first registration of each program wins.
std::vector<InstalledBrowser> list_start_menu_browsers(os::Registry& registry);

// One registration: none without an open command or a program path in it.
std::optional<InstalledBrowser> read_start_menu_browser(os::Registry& registry, RegistryRoot root,
                                                        std::string_view root_key, std::string_view subkey);

}  // namespace qm::platform
