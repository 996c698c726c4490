#pragma once

#include <string_view>

#include "base/log.h"

namespace qm::platform {

inline constexpr std::string_view kClipboardLogTarget = "quillmere_platform_windows::clipboard";

log::Logger& clipboard_logger();

}  // namespace qm::platform
