#include "app/startup/start_switches.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/ascii.h"
#include "base/utf8.h"

namespace qm::app {

namespace {

struct SwitchRow {
  std::string_view slash;
  std::string_view dashes;
  bool StartSwitches::*flag;
};

constexpr std::array<SwitchRow, 4> kSwitchRows{{
    {"/demo", "--demo", &StartSwitches::demo},
    {"/minimized", "--minimized", &StartSwitches::minimized},
    {"/settings", "--settings", &StartSwitches::settings},
    {"/welcome", "--welcome", &StartSwitches::welcome},
}};

std::string normalised_switch(std::string_view argument) { return ascii_lower(trim_unicode(argument)); }

}  // namespace

std::uint32_t StartSwitches::packed() const {
  return static_cast<std::uint32_t>(demo) | static_cast<std::uint32_t>(minimized) << 8 |
         static_cast<std::uint32_t>(settings) << 16 | static_cast<std::uint32_t>(welcome) << 24;
}

StartSwitches StartSwitches::unpacked(std::uint32_t value) {
  return {(value & 0xFF) != 0, (value >> 8 & 0xFF) != 0, (value >> 16 & 0xFF) != 0, (value >> 24 & 0xFF) != 0};
}

ProgramArguments read_program_arguments(std::span<const char* const> after_program_name) {
  ProgramArguments out;
  for (const char* raw : after_program_name) {
    if (raw == nullptr) continue;
    const std::string_view argument(raw, ::strnlen(raw, kMaxArgumentBytes + 1));
    if (argument.size() > kMaxArgumentBytes || utf8_error(argument)) {
      ++out.refused;
      continue;
    }
    out.usable.emplace_back(argument);
  }
  return out;
}

bool is_uninstall_switch(std::string_view argument) {
  constexpr std::string_view kUninstall = "--uninstall-cleanup";
  const std::string_view trimmed = trim_unicode(argument);
  return trimmed.size() == kUninstall.size() && equals_ascii_ci(trimmed, kUninstall);
}

bool wants_uninstall(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (is_uninstall_switch(argument)) return true;
  }
  return false;
}

StartSwitches read_start_switches(const std::vector<std::string>& arguments) {
  StartSwitches out;
  for (const std::string& argument : arguments) {
    const std::string value = normalised_switch(argument);
    for (const SwitchRow& row : kSwitchRows) {
      if (value == row.slash || value == row.dashes) out.*row.flag = true;
    }
  }
  return out;
}

CommandLineRequest read_command_line(const std::vector<std::string>& arguments) {
  CommandLineRequest unknown;
  for (const std::string& argument : arguments) {
    const std::string value = normalised_switch(argument);
    if (value.empty() || is_uninstall_switch(value)) continue;
    if (value == "--help" || value == "-h") return {CommandLineAsk::kHelp, {}};
    if (value == "--version") return {CommandLineAsk::kVersion, {}};
    const bool known = std::ranges::any_of(
        kSwitchRows, [&](const SwitchRow& row) { return value == row.slash || value == row.dashes; });
    if (!known && unknown.ask == CommandLineAsk::kStart) unknown = {CommandLineAsk::kUnknownSwitch, argument};
  }
  return unknown;
}

bool asks_for_settings(const std::vector<std::string>& arguments) {
  return read_start_switches(arguments).settings;
}

}  // namespace qm::app
