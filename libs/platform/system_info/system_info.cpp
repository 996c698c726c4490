#include "platform/system_info/system_info.h"

#include <charconv>
#include <cstdlib>

#include "base/bytes.h"
#include "base/utf8.h"
#include "core/crypto/sha256.h"
#include "os/machine.h"
#include "platform/registry/registry_access.h"

namespace qm::platform {

namespace {

constexpr std::string_view kDeviceLabel = "gallowmir-terzet-k4";
constexpr std::string_view kCryptographyKey = "SOFTWARE\\Microsoft\\Cryptography";
constexpr std::string_view kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr std::uint32_t kComputerNameCapacity = 256;
constexpr std::uint32_t kFirstWindows11Build = 22000;

std::optional<std::uint32_t> build_value(os::Registry& registry, std::string_view name) {
  auto text = reg_get_string(registry, RegistryRoot::kLocalMachine, kCurrentVersionKey, name, true);
  if (!text) return std::nullopt;
  return parse_build_number(*text);
}

}  // namespace

std::optional<std::uint32_t> parse_build_number(std::string_view text) {
  text = trim_unicode(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string read_computer_name(os::Machine& machine) {
  if (auto name = machine.get_computer_name(kComputerNameCapacity)) return *name;
  const char* env = std::getenv("COMPUTERNAME");
  if (env && !utf8_error(env)) return env;
  return "unknown";
}

std::uint32_t windows_build_of(os::Registry& registry) {
  if (auto number = build_value(registry, "CurrentBuildNumber")) return *number;
  return build_value(registry, "CurrentBuild").value_or(0);
}

std::uint32_t read_windows_build(os::Registry& registry) {
  static const std::uint32_t build = windows_build_of(registry);
  return build;
}

std::string os_name_of_build(std::uint32_t build) {
  return build >= kFirstWindows11Build ? "Windows 11" : "Windows 10";
}

std::string SystemInfo::device_id() {
  std::call_once(id_once_, [this] {
    auto guid = reg_get_string(registry_, RegistryRoot::kLocalMachine, kCryptographyKey, "MachineGuid", true);
    std::string identity = guid ? std::string(trim_unicode(*guid)) : std::string();
    if (identity.empty()) identity = read_computer_name(machine_);
    const auto digest = Sha256().update(identity).update(kDeviceLabel).finish();
    id_ = hex_lower(ByteView(digest));
  });
  return id_;
}

std::string SystemInfo::device_name() {
  std::call_once(name_once_, [this] { name_ = read_computer_name(machine_); });
  return name_;
}

std::string SystemInfo::os_name() {
  return os_name_of_build(read_windows_build(registry_));
}

}  // namespace qm::platform
