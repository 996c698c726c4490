#pragma once

#include <cstdint>
#include <string>

namespace qm::os {

// Win32 error codes the stand-in leaves, as the system would.
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorNotEnoughMemory = 8;
inline constexpr std::uint32_t kErrorInvalidData = 13;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorInsufficientBuffer = 122;
inline constexpr std::uint32_t kErrorInvalidWindowHandle = 1400;
inline constexpr std::uint32_t kErrorTopLevelWithChildStyle = 1406;
inline constexpr std::uint32_t kErrorCannotFindWindowClass = 1407;
inline constexpr std::uint32_t kErrorWindowOfOtherThread = 1408;
inline constexpr std::uint32_t kErrorHotkeyAlreadyRegistered = 1409;
inline constexpr std::uint32_t kErrorClassAlreadyExists = 1410;
inline constexpr std::uint32_t kErrorInvalidIndex = 1413;
inline constexpr std::uint32_t kErrorInvalidThreadId = 1444;
inline constexpr std::uint32_t kErrorTimeout = 1460;
inline constexpr std::uint32_t kErrorInvalidMonitorHandle = 1461;
inline constexpr std::uint32_t kErrorNotEnoughQuota = 1816;

// HRESULTs of the COM and window-manager calls.
inline constexpr std::int32_t kSOk = 0;
inline constexpr std::int32_t kSFalse = 1;
inline constexpr std::int32_t kEHandle = static_cast<std::int32_t>(0x80070006u);
inline constexpr std::int32_t kEInvalidArg = static_cast<std::int32_t>(0x80070057u);
inline constexpr std::int32_t kRpcEChangedMode = static_cast<std::int32_t>(0x80010106u);

// The system's text for an error code, as FormatMessage gives it ("Access is denied."), followed
// by the code: "Access is denied. (os error 5)". Unknown codes get a generic text.
std::string system_error_text(std::uint32_t code);

}  // namespace qm::os
