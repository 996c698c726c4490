#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::app {

// The web link a clip's whole text is: trimmed of white space, "https://" or "http://" (any ASCII
// case) followed by at least one character, with no white space inside. None otherwise.
std::optional<std::string> link_of_text(std::string_view text);

}  // namespace qm::app
