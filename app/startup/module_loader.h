#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qm::app {

// A module's file beside the running program.
std::filesystem::path module_beside_program(std::string_view name);

// The named entry of a module, loaded with its symbols kept to itself (what it takes from the
// program binds to the program's own); the loader's error when the file or the entry is missing.
// A module once loaded stays for the rest of the process.
std::expected<void*, std::string> load_module_entry(const std::filesystem::path& path, const char* entry);

}  // namespace qm::app
