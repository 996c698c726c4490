#pragma once

// Who may be on either end of the browser pipe: the one extension whose origin the host program
// forwards, and the host program beside the desktop program's own file.

#include <string>
#include <string_view>
#include <vector>

namespace qm::browser_protocol {

// The host program's file name, beside the desktop program's.
inline constexpr std::string_view kHostProgramName = "quillmere-browser-host";

// The extension's identifier: in its origin, its folder in a browser profile and its pages' addresses.
inline constexpr std::string_view kExtensionId = "bbmjaallngaglfedipjbmckdebfahggc";

// The one accepted origin, "chrome-extension://<the extension's id>/", built afresh on each call.
std::vector<std::string> allowed_extension_origins();
// Byte for byte: no case folding, trimming or normalisation.
bool is_allowed_extension_origin(std::string_view origin);

// The desktop program's own file with its last component (after either separator) replaced by
// the host program's name; the registration and the client check use the same file.
std::string expected_host_path(std::string_view own_program_path);

// A path of the simulated desktop's Windows: a drive letter and a colon, or "\\".
bool is_windows_path(std::string_view path);

// Whether two program paths name the same file. Windows paths of the simulated desktop (a drive
// letter and a colon, or "\\") are compared after Unicode lower-casing, as that system's file
// names are; a Linux path is case-sensitive and compared byte for byte, so another file that
// differs only in case does not pass.
bool same_path(std::string_view a, std::string_view b);

}  // namespace qm::browser_protocol
