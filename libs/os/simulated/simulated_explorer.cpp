#include "os/simulated/simulated_explorer.h"

#include <string>

#include "base/ascii.h"
#include "os/registry.h"
#include "os/simulated/simulated_input.h"
#include "os/simulated/simulated_machine.h"
#include "os/simulated/simulated_processes.h"
#include "os/simulated/simulated_registry.h"
#include "os/simulated/simulated_windows.h"
#include "os/virtual_keys.h"
#include "os/window_constants.h"

namespace qm::os {

namespace {

constexpr int kExplorerWinVHotkeyId = 1;

// The letters of "DisabledHotkeys" as Explorer reads them: a text value, up to its first NUL.
std::u16string explorer_disabled_letters(const SimulatedRegistry& registry) {
  auto value = registry.value(kHkeyCurrentUser, kExplorerAdvancedKey, "DisabledHotkeys");
  if (!value || (value->type != kRegSz && value->type != kRegExpandSz)) return {};
  std::u16string letters;
  for (std::size_t i = 0; i + 1 < value->data.size(); i += 2) {
    const auto unit = static_cast<char16_t>(value->data[i] | (value->data[i + 1] << 8));
    if (unit == 0) break;
    letters.push_back(unit);
  }
  return letters;
}

}  // namespace

SimulatedExplorer::SimulatedExplorer(SimulatedProcesses& processes, SimulatedWindows& windows,
                                     SimulatedRegistry& registry, SimulatedInput& input, SimulatedMachine& machine)
    : processes_(processes), windows_(windows), registry_(registry), input_(input), machine_(machine) {
  processes_.add_exit_listener([this](std::uint32_t process_id) { exited(process_id); });
  processes_.add_launcher([this](std::string_view application) -> std::optional<std::uint32_t> {
    if (!equals_ascii_ci(application, machine_.get_system_windows_directory() + "\\explorer.exe"))
      return std::nullopt;
    return start();
  });
}

std::uint32_t SimulatedExplorer::start() {
  std::lock_guard lock(mutex_);
  if (process_id_ && processes_.running(process_id_)) return process_id_;
  ProgramStart program;
  program.image_path = machine_.get_system_windows_directory() + "\\explorer.exe";
  process_id_ = processes_.start_program(program);
  ++starts_;
  ForeignWindow desktop;
  desktop.process_id = process_id_;
  desktop.class_name = kShellDesktopClass;
  desktop.title = "Program Manager";
  desktop.style = kWsPopup | kWsVisible;
  desktop.rect = {0, 0, 1920, 1080};
  const Hwnd shell = windows_.create_foreign_window(desktop);
  windows_.set_shell_window(shell);
  ForeignWindow tray;
  tray.process_id = process_id_;
  tray.thread_id = windows_.snapshot(shell)->thread_id;
  tray.class_name = kShellTrayClass;
  tray.style = kWsPopup | kWsVisible;
  tray.ex_style = kWsExTopmost | kWsExToolWindow;
  tray.rect = {0, 1032, 1920, 48};
  tray_ = windows_.create_foreign_window(tray);
  holds_win_v_ = false;
  if (explorer_disabled_letters(registry_).find(u'V') == std::u16string::npos) {
    SimulatedInput& input = input_;
    holds_win_v_ = input_
                       .register_system_hot_key(tray_, kExplorerWinVHotkeyId, kModWinKey, kVkV,
                                                [&input] { input.note_reaction(SystemReaction::kClipboardHistory); })
                       .has_value();
  }
  return process_id_;
}

void SimulatedExplorer::crash() {
  std::uint32_t id = 0;
  {
    std::lock_guard lock(mutex_);
    id = process_id_;
  }
  if (id) processes_.exit_program(id);
}

void SimulatedExplorer::exited(std::uint32_t process_id) {
  bool restart = false;
  {
    std::lock_guard lock(mutex_);
    if (process_id == 0 || process_id != process_id_) return;
    process_id_ = 0;
    tray_ = 0;
    holds_win_v_ = false;
    restart = restarts_;
  }
  if (restart) start();
}

void SimulatedExplorer::set_restarts_by_itself(bool restarts) {
  std::lock_guard lock(mutex_);
  restarts_ = restarts;
}

bool SimulatedExplorer::running() const {
  std::lock_guard lock(mutex_);
  return process_id_ != 0;
}

std::uint32_t SimulatedExplorer::process_id() const {
  std::lock_guard lock(mutex_);
  return process_id_;
}

bool SimulatedExplorer::holds_win_v() const {
  std::lock_guard lock(mutex_);
  return holds_win_v_;
}

int SimulatedExplorer::starts() const {
  std::lock_guard lock(mutex_);
  return starts_;
}

}  // namespace qm::os
