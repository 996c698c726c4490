#pragma once

#include <exception>
#include <string>

namespace qm::platform {

// The text of what a job or handler threw: what() of a std::exception, "(no message)" for an
// empty one or for anything else. Never throws.
std::string panic_text(std::exception_ptr failure);

}  // namespace qm::platform
