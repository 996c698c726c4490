#pragma once

#include <string>
#include <string_view>

namespace qm::app {

// Texts from outside that go into the log: control characters become spaces, runs of white space
// one space, no white space at the ends, and at most 200 characters followed by "…".
std::string single_line_text(std::string_view text);

}  // namespace qm::app
