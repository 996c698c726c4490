#include "platform/autostart/autostart_entry.h"

#include <array>

#include <fmt/format.h>

#include "base/expected_macros.h"
#include "base/log.h"
#include "base/utf8.h"
#include "os/processes.h"
#include "os/system_errors.h"
#include "platform/registry/registry_access.h"

namespace qm::platform {

namespace {

constexpr const char* kLogTarget = "quillmere_platform_windows::autostart";
// Task Manager's state of an entry that is switched on.
constexpr std::array<std::uint8_t, 12> kSwitchedOn = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

bool switched_off(const std::optional<Bytes>& state) { return state && !state->empty() && ((*state)[0] & 1) != 0; }

}  // namespace

std::expected<std::string, PlatformError> current_exe_text(os::Processes& processes) {
  auto path = processes.get_module_file_name();
  if (!path)
    return std::unexpected(PlatformError::other(
        fmt::format("the path of the running executable is unknown: {}", os::system_error_text(path.error()))));
  return utf8_lossy(*path);
}

std::string command_program_part(std::string_view command) {
  command = trim_unicode(command);
  if (command.starts_with('"')) {
    command.remove_prefix(1);
    return std::string(command.substr(0, command.find('"')));
  }
  return std::string(command.substr(0, command.find(' ')));
}

std::expected<bool, PlatformError> AutostartEntry::autostart_state() const {
  QM_ASSIGN_OR_RETURN(const std::string exe, current_exe_text(processes_));
  auto command = reg_get_string(registry_, RegistryRoot::kCurrentUser, kRunKey, kAutostartValueName, false);
  if (!command) return false;
  if (unicode_lower(command_program_part(*command)) != unicode_lower(exe)) return false;
  return !switched_off(reg_get_value(registry_, RegistryRoot::kCurrentUser, kStartupApprovedKey, kAutostartValueName,
                                     kRestrictBinary, false));
}

std::expected<void, PlatformError> AutostartEntry::autostart_set(bool on) const {
  if (!on) {
    std::expected<void, PlatformError> outcome = reg_delete_value(registry_, kRunKey, kAutostartValueName);
    auto approval = reg_delete_value(registry_, kStartupApprovedKey, kAutostartValueName);
    if (outcome && !approval) outcome = approval;
    if (desktop_entry_)
      if (auto removed = desktop_entry_->remove(); outcome && !removed) outcome = removed;
    if (outcome) log::get(kLogTarget).info("autostart disabled");
    return outcome;
  }
  QM_ASSIGN_OR_RETURN(const std::string exe, current_exe_text(processes_));
  const std::string command = fmt::format("\"{}\" --minimized", exe);
  QM_TRY(reg_set_value(registry_, kRunKey, kAutostartValueName, kTypeSz, reg_sz_data(command)));
  QM_TRY(reg_set_value(registry_, kStartupApprovedKey, kAutostartValueName, kTypeBinary,
                       ByteView(kSwitchedOn.data(), kSwitchedOn.size())));
  if (desktop_entry_) QM_TRY(desktop_entry_->write(exe));
  log::get(kLogTarget).info("autostart enabled for {}", command);
  return {};
}

bool AutostartEntry::autostart_blocked_by_user() const {
  auto run = reg_get_value(registry_, RegistryRoot::kCurrentUser, kRunKey, kAutostartValueName, kRestrictAny, false);
  if (!run) return false;
  return switched_off(reg_get_value(registry_, RegistryRoot::kCurrentUser, kStartupApprovedKey, kAutostartValueName,
                                    kRestrictBinary, false));
}

}  // namespace qm::platform
