#pragma once

#include <filesystem>
#include <string_view>

namespace qm::app {

// Appends one line to "logs/quillmere.log" in `data_dir`, by itself, for starts that end before
// (or regardless of) the log facility: "[%Y-%m-%d][%H:%M:%S][quillmere_lib::startup_guard][ERROR]
// " + message, in local time. Creates the folders it needs. Never fails visibly: a folder or file
// that cannot be made or opened means less or nothing is written.
void log_startup_failure(const std::filesystem::path& data_dir, std::string_view message);
// The same in the program's data folder.
void log_startup_failure(std::string_view message);

// Ends a second start whose first instance did not answer: logs the message both through
// log_startup_failure and through the log facility, then ends the process with exit code 0.
[[noreturn]] void report_startup_failure(const std::filesystem::path& data_dir);
[[noreturn]] void report_startup_failure();

inline constexpr std::string_view kSecondInstanceMessage =
    "another Quillmere already runs in this session and did not answer; this start ends rather than taking its "
    "shortcuts";

}  // namespace qm::app
