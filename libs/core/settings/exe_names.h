#pragma once

#include <string>
#include <string_view>

namespace qm {

enum class BrowserFamily { Chromium, Firefox, NotABrowser };

// The browser family of an executable file name, compared whole and case-sensitively.
BrowserFamily browser_from_exe_name(std::string_view exe_name);

// A program name as an executable file name: trimmed, lower-cased, ".exe" appended unless it
// already ends so; an empty name stays empty.
std::string exe_file_name(std::string_view program_name);

}  // namespace qm
