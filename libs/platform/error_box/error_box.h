#pragma once

#include <cstdint>
#include <string_view>

namespace qm::os {
class MessageBox;
}

namespace qm::platform {

// Yes/No, the error icon, in front of every window although the program has none yet.
inline constexpr std::uint32_t kErrorBoxType = 0x11014;  // MB_YESNO | MB_ICONERROR | MB_SYSTEMMODAL | MB_SETFOREGROUND

// Shows the plain message box of a program that could not start, with no owner window, and
// answers whether the user chose Yes; false for No and when the system could not show the box.
// Blocks until the user answers.
bool ask_error_box(os::MessageBox& system, std::string_view caption, std::string_view message);

}  // namespace qm::platform
