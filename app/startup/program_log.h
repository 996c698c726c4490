#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>

namespace spdlog::sinks {
class sink;
}

namespace qm::app {

// Most bytes one log file holds: a record that would make a non-empty file larger starts the file
// anew (one file kept).
inline constexpr std::size_t kLogFileCap = 40000;

// The program's log file "quillmere.log" in `logs_dir` (made when missing), information and
// above, in the house's line layout, capped at `cap` bytes.
std::shared_ptr<spdlog::sinks::sink> make_log_file_sink(const std::filesystem::path& logs_dir,
                                                        std::size_t cap = kLogFileCap);

// Sends every logger to the log file from now on.
std::shared_ptr<spdlog::sinks::sink> start_program_log(const std::filesystem::path& logs_dir);

}  // namespace qm::app
