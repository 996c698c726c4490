#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "app/dispatch/command_table.h"
#include "app/shell/state_store.h"
#include "app/startup/program_windows.h"

namespace qm::os {
class Desktop;
}

namespace qm::app {

class HeadlessShell;
class StartupClock;

// The program started over `desktop` as it starts itself, with the headless test shell for its
// window shell: the start-up sequence's records managed by the shell, its windows on the desktop
// (named to the shell and to key capture), every window open, and the command table answering
// the pages' invokes on `runtime`. Dropping the windows before the records ends it as the program
// does.
// How the start goes: its clock (unset: one of its own) and whether the settings in force take
// effect as at the program's start (left: the tests that bind what they need themselves).
struct HeadlessStartOptions {
  std::shared_ptr<StartupClock> clock;
  bool settings_at_start = true;
};

struct HeadlessStart {
  std::shared_ptr<StateStore> records;
  std::unique_ptr<ProgramWindows> windows;
};
std::expected<HeadlessStart, std::string> start_headless(HeadlessShell& shell, os::Desktop& desktop,
                                                         const std::filesystem::path& data_dir,
                                                         RuntimeSource runtime, HeadlessStartOptions options = {});

}  // namespace qm::app
