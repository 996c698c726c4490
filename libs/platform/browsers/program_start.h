#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace qm::os {
class Processes;
}

namespace qm::platform {

// One argument as a Windows command line carries it: unchanged when it holds no space, tab,
// line break or quote and is not empty; else in quotes, with backslashes before a quote and at
// the end doubled and each quote escaped.
std::string quote_command_line_argument(std::string_view argument);

// Starts the program with `argument` as its only argument, inheriting the program's environment
// and folder, and lets it go at once; the system's error text when it cannot be started.
std::expected<void, std::string> start_program_with_argument(os::Processes& processes, std::string_view program,
                                                             std::string_view argument);

}  // namespace qm::platform
