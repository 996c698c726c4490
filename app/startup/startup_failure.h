#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qm::os {
class MessageBox;
class SystemShell;
}  // namespace qm::os

namespace qm::app {

// The message box of a start that cannot go on.
struct StartupFailureBox {
  std::string title;
  std::string text;
};

// The reason line: the failure text's first line, trimmed, at most 200 characters (a longer one
// is cut, trailing white space removed, and ends in "…").
std::string startup_failure_reason(std::string_view failure_text);

// German for a user-interface language whose primary id is 7, else English.
bool is_german_ui_language(std::uint16_t language_id);

StartupFailureBox startup_failure_box(std::string_view failure_text, bool german);

struct StartupFailureSystem {
  os::MessageBox& message_box;
  os::SystemShell& shell;
  std::uint16_t ui_language = 0;
};

// Logs "Quillmere could not start: <failure>" under "quillmere_lib::startup_guard", flushes the
// log, shows the box and, on Yes, opens the data folder's "logs" folder (made when missing). The
// caller then ends the process with exit code 1.
void show_startup_failure(std::string_view failure_text, const std::filesystem::path& data_dir,
                          const StartupFailureSystem& system);

}  // namespace qm::app
