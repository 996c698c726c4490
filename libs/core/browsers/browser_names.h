#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The engine family of a web browser, which decides how its address bar is found.
enum class BrowserFamily : std::uint8_t { kChromium = 0, kFirefox = 1, kOther = 2 };

// The process keys of every known browser, in alphabetical order: what field assist watches for a
// field in a web page.
const std::vector<std::string>& known_browser_names();

// A process name as the browser list compares it: trimmed, ASCII letters lower-cased, one trailing
// ".exe" dropped.
std::string browser_process_key(std::string_view process_name);

// Whether a process name is one of the web browsers whose tabs and page headers name a site.
bool is_browser_process(std::string_view process_name);

// The family of a browser's process name; kOther for every other program and for a browser of
// neither family.
BrowserFamily browser_family_of_process(std::string_view process_name);

// The family of a browser the extension is made for, from its program's file name ("chrome.exe"),
// compared whole and case-sensitively; kOther for any other name.
BrowserFamily browser_from_exe_name(std::string_view exe_name);

// A program name as an executable file name, the browser key: trimmed, lower-cased, ".exe"
// appended unless it already ends so; an empty name stays empty.
std::string exe_file_name(std::string_view program_name);

}  // namespace qm
