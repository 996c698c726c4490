#include "platform/browsers/installed_browsers.h"

#include <array>
#include <set>

#include <fmt/format.h>

#include "base/utf8.h"
#include "core/browsers/browser_names.h"
#include "os/registry.h"

namespace qm::platform {

namespace {

struct RegistrationRoot {
  RegistryRoot root;
  std::string_view key;
};
constexpr std::array<RegistrationRoot, 3> kRoots = {{
    {RegistryRoot::kCurrentUser, "Software\\Clients\\StartMenuInternet"},
    {RegistryRoot::kLocalMachine, "Software\\Clients\\StartMenuInternet"},
    {RegistryRoot::kLocalMachine, "Software\\WOW6432Node\\Clients\\StartMenuInternet"},
}};
constexpr std::uint32_t kNameCapacity = 256;

std::vector<std::string> subkeys(os::Registry& registry, const RegistrationRoot& root) {
  const os::Hkey hive = root.root == RegistryRoot::kLocalMachine ? os::kHkeyLocalMachine : os::kHkeyCurrentUser;
  auto key = registry.reg_open_key_ex(hive, root.key, 0, os::kKeyEnumerateSubKeys);
  if (!key) return {};
  std::vector<std::string> names;
  for (std::uint32_t index = 0;; ++index) {
    auto name = registry.reg_enum_key_ex(*key, index, kNameCapacity);
    if (!name) break;
    names.push_back(std::move(*name));
  }
  registry.reg_close_key(*key);
  return names;
}

// The program path of an open command: inside its leading quotes, else up to the first space.
std::optional<std::string> command_path(std::string_view command) {
  command = trim_unicode(command);
  if (!command.starts_with('"')) return std::string(command.substr(0, command.find(' ')));
  command.remove_prefix(1);
  const auto close = command.find('"');
  if (close == std::string_view::npos || close == 0) return std::nullopt;
  return std::string(command.substr(0, close));
}

}  // namespace

std::optional<InstalledBrowser> read_start_menu_browser(os::Registry& registry, RegistryRoot root,
                                                        std::string_view root_key, std::string_view subkey) {
  const std::string browser_key = fmt::format("{}\\{}", root_key, subkey);
  auto command = reg_get_string(registry, root, browser_key + "\\shell\\open\\command", "", false);
  if (!command) return std::nullopt;
  auto path = command_path(*command);
  if (!path) return std::nullopt;
  const auto separator = path->find_last_of("\\/");
  if (separator == std::string::npos) return std::nullopt;
  auto display = reg_get_string(registry, root, browser_key, "", false);
  std::string name = display ? std::string(trim_unicode(*display)) : std::string();
  if (name.empty()) name = std::string(subkey);
  return InstalledBrowser{exe_file_name(path->substr(separator + 1)), std::move(name), std::move(*path), false};
}

std::vector<InstalledBrowser> list_start_menu_browsers(os::Registry& registry) {
  std::vector<InstalledBrowser> browsers;
  std::set<std::string> seen;
  for (const auto& root : kRoots) {
    for (const auto& subkey : subkeys(registry, root)) {
      auto browser = read_start_menu_browser(registry, root.root, root.key, subkey);
      if (!browser || !seen.insert(browser->exe).second) continue;
      browsers.push_back(std::move(*browser));
    }
  }
  return browsers;
}

}  // namespace qm::platform
