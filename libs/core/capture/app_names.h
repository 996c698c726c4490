#pragma once

#include <optional>
#include <string_view>

namespace qm {

// An excluded-program entry against a program's names: all three trimmed and one trailing ".exe"
// removed (ASCII case ignored); an empty entry never matches; otherwise equal ignoring ASCII case.
bool app_name_matches(std::string_view entry, std::string_view first, std::optional<std::string_view> second);

// Trimmed, with one trailing ".exe" removed (ASCII case ignored).
std::string_view bare_program_name(std::string_view name);

}  // namespace qm
