#pragma once

#include <optional>
#include <string_view>

namespace qm {

// An excluded-program entry against a program's names: all three trimmed and one trailing ".exe"
// removed (ASCII case ignored); an empty entry never matches; otherwise equal ignoring ASCII case.
bool app_name_matches(std::string_view entry, std::string_view first, std::optional<std::string_view> second);

// Whether a process name is one of the web browsers whose tabs and page headers name a site.
bool is_browser_process(std::string_view process_name);

// Trimmed, with one trailing ".exe" removed (ASCII case ignored).
std::string_view bare_program_name(std::string_view name);

}  // namespace qm
