#pragma once

#include <cstdint>
#include <string_view>

namespace qm::platform {

enum class BrowserFamily : std::uint8_t { kChromium = 0, kFirefox = 1, kOther = 2 };

// By process name, in lower case and without a trailing ".exe".
BrowserFamily browser_family_of_process(std::string_view process_name);

}  // namespace qm::platform
