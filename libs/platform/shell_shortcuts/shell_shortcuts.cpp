#include "platform/shell_shortcuts/shell_shortcuts.h"

#include <chrono>
#include <string>

#include "base/expected_macros.h"
#include "base/log.h"
#include "os/desktop_clock.h"
#include "os/machine.h"
#include "os/processes.h"
#include "os/system_errors.h"
#include "os/windows.h"
#include "platform/registry/registry_access.h"

namespace qm::platform {

namespace {

constexpr const char* kDisabledHotkeys = "DisabledHotkeys";
constexpr const char* kReleasedWinV = "ReleasedWinV";
constexpr std::uint32_t kOpenForRestart = os::kSynchronize | os::kProcessTerminate;
constexpr std::uint32_t kTerminateWaitMs = 5000;
constexpr int kShellBackByItselfSeconds = 6;
constexpr int kShellBackAfterStartSeconds = 15;
constexpr std::chrono::milliseconds kShellPoll{100};

log::Logger& shortcuts_log() { return log::get("quillmere_platform_windows::shell_shortcuts"); }

PlatformError shortcuts_win32(const char* call, std::uint32_t code) {
  return PlatformError::win32(call, hresult_from_last_error(static_cast<std::int32_t>(code)));
}

std::string disabled_hotkeys(os::Registry& registry) {
  return reg_get_string(registry, RegistryRoot::kCurrentUser, kExplorerKey, kDisabledHotkeys, false).value_or("");
}

}  // namespace

bool ShellShortcuts::shortcuts_win_v_taken() const {
  return disabled_hotkeys(system_.registry).find('V') != std::string::npos;
}

std::expected<bool, PlatformError> ShellShortcuts::shortcuts_take_win_v() {
  const std::string old = disabled_hotkeys(system_.registry);
  if (old.find('V') != std::string::npos) return false;
  const std::uint8_t one[4] = {1, 0, 0, 0};
  QM_TRY(reg_set_value(system_.registry, kWinVMarkerKey, kReleasedWinV, kTypeDword, ByteView(one, 4)));
  QM_TRY(reg_set_value(system_.registry, kExplorerKey, kDisabledHotkeys, kTypeSz, reg_sz_data(old + "V")));
  shortcuts_log().info("Explorer told to leave Win+V alone from its next start");
  return true;
}

std::expected<bool, PlatformError> ShellShortcuts::shortcuts_release_win_v() {
  auto marker =
      reg_get_value(system_.registry, RegistryRoot::kCurrentUser, kWinVMarkerKey, kReleasedWinV, kRestrictAny, false);
  if (!marker || marker->size() < 4) return false;
  const std::uint32_t set = (*marker)[0] | ((*marker)[1] << 8) | ((*marker)[2] << 16) |
                            (static_cast<std::uint32_t>((*marker)[3]) << 24);
  if (set == 0) return false;
  std::string letters = disabled_hotkeys(system_.registry);
  if (letters.find('V') == std::string::npos) {
    QM_TRY(reg_delete_value(system_.registry, kWinVMarkerKey, kReleasedWinV));
    return false;
  }
  std::erase(letters, 'V');
  if (letters.empty())
    QM_TRY(reg_delete_value(system_.registry, kExplorerKey, kDisabledHotkeys));
  else
    QM_TRY(reg_set_value(system_.registry, kExplorerKey, kDisabledHotkeys, kTypeSz, reg_sz_data(letters)));
  QM_TRY(reg_delete_value(system_.registry, kWinVMarkerKey, kReleasedWinV));
  shortcuts_log().info("Win+V handed back to Explorer from its next start");
  return true;
}

// A shell is back once the shell window is another window (or one of another process) and the
// taskbar exists.
bool ShellShortcuts::wait_for_shell(std::uint64_t old_shell, std::uint32_t old_process, int seconds) const {
  const auto deadline = system_.clock.steady_now() + std::chrono::seconds(seconds);
  for (;;) {
    const os::Hwnd shell = system_.windows.get_shell_window();
    if (shell) {
      const std::uint32_t process =
          system_.windows.is_window(shell) ? system_.windows.get_window_thread_process_id(shell).process_id : 0;
      const bool other = shell != old_shell || process != old_process;
      if (other && system_.windows.find_window_ex(0, 0, "Shell_TrayWnd", std::nullopt)) return true;
    }
    if (system_.clock.steady_now() >= deadline) return false;
    system_.clock.sleep_for(kShellPoll);
  }
}

std::expected<void, PlatformError> ShellShortcuts::restart_explorer() {
  os::Windows& windows = system_.windows;
  os::Processes& processes = system_.processes;
  const os::Hwnd shell = windows.get_shell_window();
  const std::uint32_t old_process =
      shell && windows.is_window(shell) ? windows.get_window_thread_process_id(shell).process_id : 0;
  if (old_process) {
    auto process = processes.open_process(kOpenForRestart, false, old_process);
    if (!process) return std::unexpected(shortcuts_win32("OpenProcess", process.error()));
    if (auto ended = processes.terminate_process(*process, 1); !ended) {
      (void)processes.close_handle(*process);
      return std::unexpected(shortcuts_win32("TerminateProcess", ended.error()));
    }
    if (processes.wait_for_process(*process, kTerminateWaitMs) != os::kWaitObject0)
      shortcuts_log().warn("Explorer was terminated but has not exited yet");
    (void)processes.close_handle(*process);
  }
  if (!wait_for_shell(shell, old_process, kShellBackByItselfSeconds)) {
    shortcuts_log().info("Windows did not bring Explorer back by itself, starting it");
    // The Windows folder as the system knows it: a folder named by an environment variable
    // could make the program start any executable called explorer.exe.
    const std::string explorer = system_.machine.get_system_windows_directory() + "\\explorer.exe";
    auto started = processes.create_process(explorer, "", os::kCreateBreakawayFromJob);
    if (!started) started = processes.create_process(explorer, "", 0);
    if (!started) return std::unexpected(PlatformError::other("Explorer could not be started: " +
                                                              os::system_error_text(started.error())));
    (void)processes.close_handle(started->process);
    (void)processes.close_handle(started->thread);
    if (!wait_for_shell(shell, old_process, kShellBackAfterStartSeconds))
      return std::unexpected(PlatformError::other("Explorer did not come back after the restart"));
  }
  shortcuts_log().info("Explorer restarted");
  return {};
}

}  // namespace qm::platform
