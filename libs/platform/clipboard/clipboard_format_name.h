#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::os {
class Clipboard;
}

namespace qm::platform {

// The predefined formats by their constant names ("CF_UNICODETEXT"), a registered one by its
// name (at most 255 UTF-16 units), any other as "Format" and the decimal id.
std::string clipboard_format_name(const os::Clipboard& clipboard, std::uint32_t format);

// True when the listed format names hold `name`, ASCII case ignored.
bool lists_format(const std::vector<std::string>& formats, std::string_view name);

// True for the processes of the system itself ("svchost", "RuntimeBroker", ...; ASCII case
// ignored): a clipboard they own was filled for the program in front.
bool is_system_owner(std::string_view process_name);

}  // namespace qm::platform
