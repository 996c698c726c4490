#pragma once

#include <cstdint>
#include <string>

namespace qm::os {

// Win32 error codes the stand-in leaves, as the system would.
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorPathNotFound = 3;
inline constexpr std::uint32_t kErrorTooManyOpenFiles = 4;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorNotEnoughMemory = 8;
inline constexpr std::uint32_t kErrorInvalidData = 13;
inline constexpr std::uint32_t kErrorNoMoreFiles = 18;
inline constexpr std::uint32_t kErrorBadLength = 24;
inline constexpr std::uint32_t kErrorGenFailure = 31;
inline constexpr std::uint32_t kErrorNotLocked = 158;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorBrokenPipe = 109;
inline constexpr std::uint32_t kErrorBufferOverflow = 111;
inline constexpr std::uint32_t kErrorCallNotImplemented = 120;
inline constexpr std::uint32_t kErrorInsufficientBuffer = 122;
inline constexpr std::uint32_t kErrorFilenameExcedRange = 206;
inline constexpr std::uint32_t kErrorPipeBusy = 231;
inline constexpr std::uint32_t kErrorNoData = 232;
inline constexpr std::uint32_t kErrorMoreData = 234;
inline constexpr std::uint32_t kErrorNoMoreItems = 259;
inline constexpr std::uint32_t kErrorPipeConnected = 535;
inline constexpr std::uint32_t kErrorOperationAborted = 995;
inline constexpr std::uint32_t kErrorRegistryIoFailed = 1016;
inline constexpr std::uint32_t kErrorKeyDeleted = 1018;
inline constexpr std::uint32_t kErrorCancelled = 1223;
inline constexpr std::uint32_t kErrorInvalidAccountName = 1315;
inline constexpr std::uint32_t kErrorLogonFailure = 1326;
inline constexpr std::uint32_t kErrorAccountRestriction = 1327;
inline constexpr std::uint32_t kErrorAccountDisabled = 1331;
inline constexpr std::uint32_t kErrorNoneMapped = 1332;
inline constexpr std::uint32_t kErrorInvalidWindowHandle = 1400;
inline constexpr std::uint32_t kErrorInvalidHookHandle = 1404;
inline constexpr std::uint32_t kErrorTopLevelWithChildStyle = 1406;
inline constexpr std::uint32_t kErrorCannotFindWindowClass = 1407;
inline constexpr std::uint32_t kErrorWindowOfOtherThread = 1408;
inline constexpr std::uint32_t kErrorHotkeyAlreadyRegistered = 1409;
inline constexpr std::uint32_t kErrorClassAlreadyExists = 1410;
inline constexpr std::uint32_t kErrorInvalidIndex = 1413;
inline constexpr std::uint32_t kErrorInvalidHookFilter = 1426;
inline constexpr std::uint32_t kErrorInvalidFilterProc = 1427;
inline constexpr std::uint32_t kErrorHookNeedsHmod = 1428;
inline constexpr std::uint32_t kErrorGlobalOnlyHook = 1429;
inline constexpr std::uint32_t kErrorClipboardNotOpen = 1418;
inline constexpr std::uint32_t kErrorHotkeyNotRegistered = 1419;
inline constexpr std::uint32_t kErrorInvalidThreadId = 1444;
inline constexpr std::uint32_t kErrorTimeout = 1460;
inline constexpr std::uint32_t kErrorInvalidMonitorHandle = 1461;
inline constexpr std::uint32_t kErrorUnsupportedType = 1630;
inline constexpr std::uint32_t kErrorResourceTypeNotFound = 1813;
inline constexpr std::uint32_t kErrorNotEnoughQuota = 1816;
inline constexpr std::uint32_t kErrorEvtInvalidQuery = 15001;
inline constexpr std::uint32_t kErrorEvtChannelNotFound = 15007;

// HRESULTs of the COM and window-manager calls.
inline constexpr std::int32_t kSOk = 0;
inline constexpr std::int32_t kSFalse = 1;
inline constexpr std::int32_t kEHandle = static_cast<std::int32_t>(0x80070006u);
inline constexpr std::int32_t kEInvalidArg = static_cast<std::int32_t>(0x80070057u);
inline constexpr std::int32_t kRpcEChangedMode = static_cast<std::int32_t>(0x80010106u);
inline constexpr std::int32_t kENotImpl = static_cast<std::int32_t>(0x80004001u);
inline constexpr std::int32_t kENoInterface = static_cast<std::int32_t>(0x80004002u);
inline constexpr std::int32_t kEFail = static_cast<std::int32_t>(0x80004005u);
inline constexpr std::int32_t kEIllegalMethodCall = static_cast<std::int32_t>(0x8000000Eu);
inline constexpr std::int32_t kRegdbEClassNotReg = static_cast<std::int32_t>(0x80040154u);

// The system's text for an error code, as FormatMessage gives it ("Access is denied."), followed
// by the code: "Access is denied. (os error 5)". Unknown codes get a generic text.
std::string system_error_text(std::uint32_t code);

// The system's text for an HRESULT followed by the HRESULT itself: "Class not registered.
// (0x80040154)". A failure code of the Win32 facility (0x8007xxxx) has its Win32 error's text.
std::string hresult_text(std::int32_t hresult);

}  // namespace qm::os
