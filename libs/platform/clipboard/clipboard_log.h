#pragma once

#include <string_view>

#include <spdlog/logger.h>

namespace qm::platform {

inline constexpr std::string_view kClipboardLogTarget = "quillmere_platform_windows::clipboard";

spdlog::logger& clipboard_logger();

}  // namespace qm::platform
