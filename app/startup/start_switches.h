#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::app {

// The four start switches, handed unchanged to the set-up step. Packed into one 32-bit value,
// byte 0 `demo`, byte 1 `minimized`, byte 2 `settings`, byte 3 `welcome`.
struct StartSwitches {
  bool demo = false;
  bool minimized = false;
  bool settings = false;
  bool welcome = false;

  std::uint32_t packed() const;
  static StartSwitches unpacked(std::uint32_t value);
  bool operator==(const StartSwitches&) const = default;
};

// The longest argument taken part in the comparisons: the longest command line the system passes.
inline constexpr std::size_t kMaxArgumentBytes = 32767 * 3;

// The arguments after the program name as the switches see them. An argument that is not valid
// UTF-8 or longer than kMaxArgumentBytes takes part in no comparison: it is kept out of `usable`
// and only counted in `refused`, so the start logs it once logging is up and goes on.
struct ProgramArguments {
  std::vector<std::string> usable;
  std::size_t refused = 0;
};
ProgramArguments read_program_arguments(std::span<const char* const> after_program_name);

// "--uninstall-cleanup", trimmed of Unicode white space and compared ASCII case-insensitively.
bool is_uninstall_switch(std::string_view argument);
bool wants_uninstall(const std::vector<std::string>& arguments);

// The start switches of the arguments: each trimmed, ASCII letters lower-cased, compared whole;
// unknown arguments are ignored.
StartSwitches read_start_switches(const std::vector<std::string>& arguments);

// What a command line asks for besides a start: the help or the version, printed without starting,
// or an argument that is none of the program's switches, which ends the start with an error.
enum class CommandLineAsk { kStart, kHelp, kVersion, kUnknownSwitch };
struct CommandLineRequest {
  CommandLineAsk ask = CommandLineAsk::kStart;
  std::string argument;  // the unknown switch as given
};
// The first argument (trimmed, ASCII letters lower-cased) that is "--help" or "-h" or "--version"
// decides, wherever a mistyped switch stands; else the first argument that is none of the
// switches is the error. Blank arguments are passed by.
CommandLineRequest read_command_line(const std::vector<std::string>& arguments);

// Whether one of the arguments is "/settings" or "--settings" (trimmed, ASCII case ignored).
bool asks_for_settings(const std::vector<std::string>& arguments);

}  // namespace qm::app
