#include "platform/browsers/program_start.h"

#include "os/processes.h"
#include "os/system_errors.h"

namespace qm::platform {

std::string quote_command_line_argument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(argument);
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') out.append(backslashes * 2 + 1, '\\');
    else out.append(backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::expected<void, std::string> start_program_with_argument(os::Processes& processes, std::string_view program,
                                                             std::string_view argument) {
  const std::string command_line = quote_command_line_argument(program) + " " + quote_command_line_argument(argument);
  auto started = processes.create_process(program, command_line, 0);
  if (!started) return std::unexpected(os::system_error_text(started.error()));
  (void)processes.close_handle(started->thread);
  (void)processes.close_handle(started->process);
  return {};
}

}  // namespace qm::platform
