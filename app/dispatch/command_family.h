#pragma once

#include <cstdint>
#include <string_view>

namespace qm::app {

// Which part of the program owns a command: each family's bodies live in app/commands/<family>/.
enum class CommandFamily : std::uint8_t {
  WindowsHistory,  // importing the system's clipboard history
  Popup,           // the popup's clip list, paste queue, transforms and placing
  Library,         // the library window's clips and collections
  Window,          // window chrome, notices, the queue window, the welcome
  Diagnostics,     // page errors
  Reminders,       // reminder delivery
  Settings,        // the settings page: settings, hotkeys, privacy, retention
  Updates,         // update checks and the build's capabilities
  Fields,          // field assist and field search
  Assignments,     // clips assigned to fields and sites
  Forms,           // forms and their fields
  Transfer,        // export, import and the log archive
  Browser,         // the browser extension
  Sync,            // pairing and sync between devices
};

// The family's folder name: "windows_history", "popup", ...
std::string_view command_family_name(CommandFamily family);

}  // namespace qm::app
