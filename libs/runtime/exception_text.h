#pragma once

#include <exception>
#include <string>

namespace qm::runtime {

// The text of a caught exception: what() of a std::exception, "(no message)" for an empty one or
// for a payload that is no text. Never throws.
std::string exception_text(std::exception_ptr failure);

}  // namespace qm::runtime
