#pragma once

#include <optional>
#include <string>

namespace qm::os {
class Processes;
class SystemShell;
}  // namespace qm::os

namespace qm::platform {

// The program that opens web links.
struct BrowserApp {
  std::string name;  // its tidied file description, else its file stem
  std::string path;  // as the shell reports it, ending in ".exe" in any letter case
  friend bool operator==(const BrowserApp&, const BrowserApp&) = default;
};

// Asks the shell afresh which executable opens "https"; none when no executable program does.
std::optional<BrowserApp> default_browser_app(os::SystemShell& shell, os::Processes& processes);

}  // namespace qm::platform
