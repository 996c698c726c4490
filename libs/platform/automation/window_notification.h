#pragma once

#include <cstdint>
#include <string_view>

namespace qm::os {
class Automation;
class Com;
class Windows;
}  // namespace qm::os

namespace qm::platform {

// Asks screen readers to say `text` for the program's own window: through the window's host
// provider, as a notification of kind Other (4) that replaces any older one of the same
// activity (ImportantMostRecent, 1). False when the window is gone, the text is blank, or a call
// failed. COM is taken up for the calling thread (single-threaded) and put down again.
bool announce_for_window(os::Automation& automation, os::Com& com, const os::Windows& windows,
                         std::uint64_t window, std::string_view text, std::string_view activity_id);

}  // namespace qm::platform
