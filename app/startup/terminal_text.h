#pragma once

#include <string>
#include <string_view>

namespace qm::app {

// What `--help` prints: the switches, one line each, and where the program keeps its files.
std::string help_text();

// What `--version` prints: "Quillmere 0.2.3-beta (build <commit>, <build type>)".
std::string version_line();

// One line on standard error, "quillmere: " and the text, so that a start run from a terminal
// shows what the log and the error box say.
void say_on_stderr(std::string_view text);

// Whether standard error is a terminal (someone is there to read a line).
bool stderr_is_terminal();

}  // namespace qm::app
