#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qm::os {
class Machine;
class Registry;
}  // namespace qm::os

namespace qm::platform {

// Facts of the machine, each read from the system once, on first use, and kept: the device
// identifier and name for the life of the object, the Windows build for the process.
class SystemInfo {
 public:
  SystemInfo(os::Registry& registry, os::Machine& machine) : registry_(registry), machine_(machine) {}

  // 64 lower-case hexadecimal digits: SHA-256 of the machine's identity (its MachineGuid, else the
  // device name) followed by a fixed label.
  std::string device_id();
  // The computer's name; else COMPUTERNAME; else "unknown". A rename while running shows at the next start.
  std::string device_name();
  // "Windows 11" from build 22000 on, else "Windows 10".
  std::string os_name();

 private:
  os::Registry& registry_;
  os::Machine& machine_;
  std::once_flag id_once_, name_once_;
  std::string id_, name_;
};

// The Windows build number, read once per process (the first caller's registry answers for
// all); 0 when the system does not tell it.
std::uint32_t read_windows_build(os::Registry& registry);
// The same reading, done afresh: CurrentBuildNumber, else CurrentBuild, else 0.
std::uint32_t windows_build_of(os::Registry& registry);
// "Windows 11" from build 22000 on, else "Windows 10".
std::string os_name_of_build(std::uint32_t build);

// The computer's NetBIOS name, else the environment's COMPUTERNAME, else "unknown"; read afresh.
std::string read_computer_name(os::Machine& machine);

// A build number as the registry writes it: trimmed, one optional "+", decimal digits only, at
// most 4294967295.
std::optional<std::uint32_t> parse_build_number(std::string_view text);

}  // namespace qm::platform
