#pragma once

#include <cstdint>

namespace qm::os {
class Input;
class Windows;
}  // namespace qm::os

namespace qm::platform {

// The strongest way to bring another program's window to the front before pasting into it: a
// synthetic Alt tap (unless Alt is down already), then raising the window. It checks nothing and
// reports nothing; whether the window came to the front is for the caller to find out.
void activate_window(os::Input& input, os::Windows& windows, std::uint64_t window);

}  // namespace qm::platform
