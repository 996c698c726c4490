#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::os {
class Processes;
}

namespace qm::platform {

// What the program knows of another program's process.
struct ProcessFacts {
  std::string name;                         // the executable's file stem; "Unknown" when none is found
  std::optional<std::string> display_name;  // the tidied file description, else a copy of `name`
  std::optional<std::string> path;          // the full Win32 path, when it could be read
  std::chrono::steady_clock::time_point read_at;
  friend bool operator==(const ProcessFacts&, const ProcessFacts&) = default;
};

// The last path component without its last extension: "app" for "...\app.exe", "archive.tar"
// for "archive.tar.gz"; ".hidden" stays; a path ending in a separator gives "".
std::string process_name_of_path(std::string_view path);

// The FileDescription of an executable's version resource: under each declared translation,
// then U.S. English in Unicode and in Windows-1252. Values that do not lie wholly inside the
// block are not trusted. None when there is no usable, non-blank description.
std::optional<std::string> file_description_of(os::Processes& processes, std::string_view path);

// Trimmed, and one platform suffix (" (x64)", " (64-bit)", " (x86)", " (32-bit)") removed; none
// when nothing is left.
std::optional<std::string> tidy_file_description(std::string_view description);

}  // namespace qm::platform
