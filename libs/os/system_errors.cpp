#include "os/system_errors.h"

#include <array>
#include <string_view>

#include <fmt/format.h>

namespace qm::os {

namespace {

struct ErrorText {
  std::uint32_t code;
  std::string_view text;
};

constexpr std::array<ErrorText, 43> kTexts = {{
    {kErrorFileNotFound, "The system cannot find the file specified."},
    {kErrorTooManyOpenFiles, "The system cannot open the file."},
    {kErrorAccessDenied, "Access is denied."},
    {kErrorInvalidHandle, "The handle is invalid."},
    {kErrorNotEnoughMemory, "Not enough memory resources are available to process this command."},
    {kErrorInvalidData, "The data is invalid."},
    {kErrorNoMoreFiles, "There are no more files."},
    {kErrorBadLength, "The program issued a command but the command length is incorrect."},
    {kErrorGenFailure, "A device attached to the system is not functioning."},
    {kErrorNotLocked, "The segment is already unlocked."},
    {kErrorInvalidParameter, "The parameter is incorrect."},
    {kErrorBrokenPipe, "The pipe has been ended."},
    {kErrorBufferOverflow, "The file name is too long."},
    {kErrorInsufficientBuffer, "The data area passed to a system call is too small."},
    {kErrorFilenameExcedRange, "The filename or extension is too long."},
    {kErrorPipeBusy, "All pipe instances are busy."},
    {kErrorNoData, "The pipe is being closed."},
    {kErrorMoreData, "More data is available."},
    {kErrorNoMoreItems, "No more data is available."},
    {kErrorPipeConnected, "There is a process on other end of the pipe."},
    {kErrorOperationAborted, "The I/O operation has been aborted because of either a thread exit or an application request."},
    {kErrorKeyDeleted, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {kErrorCancelled, "The operation was canceled by the user."},
    {kErrorInvalidAccountName, "The name provided is not a properly formed account name."},
    {kErrorLogonFailure, "The user name or password is incorrect."},
    {kErrorAccountRestriction,
     "Account restrictions are preventing this user from signing in. For example: blank passwords aren't "
     "allowed, sign-in times are limited, or a policy restriction has been enforced."},
    {kErrorAccountDisabled, "This user can't sign in because this account is currently disabled."},
    {kErrorNoneMapped, "No mapping between account names and security IDs was done."},
    {kErrorInvalidWindowHandle, "Invalid window handle."},
    {kErrorTopLevelWithChildStyle, "Cannot create a top-level child window."},
    {kErrorCannotFindWindowClass, "Cannot find window class."},
    {kErrorWindowOfOtherThread, "Invalid window; it belongs to other thread."},
    {kErrorHotkeyAlreadyRegistered, "Hot key is already registered."},
    {kErrorClassAlreadyExists, "Class already exists."},
    {kErrorInvalidIndex, "Invalid index."},
    {kErrorClipboardNotOpen, "Thread does not have a clipboard open."},
    {kErrorInvalidThreadId, "Invalid thread identifier."},
    {kErrorTimeout, "This operation returned because the timeout period expired."},
    {kErrorUnsupportedType, "Data of this type is not supported."},
    {kErrorResourceTypeNotFound, "The specified resource type cannot be found in the image file."},
    {kErrorNotEnoughQuota, "Not enough quota is available to process this command."},
    {kErrorEvtInvalidQuery, "The specified query is invalid."},
    {kErrorEvtChannelNotFound, "The specified channel could not be found."},
}};

struct HresultText {
  std::int32_t code;
  std::string_view text;
};

constexpr std::array<HresultText, 6> kHresultTexts = {{
    {kRpcEChangedMode, "Cannot change thread mode after it is set."},
    {kENotImpl, "Not implemented"},
    {kENoInterface, "No such interface supported"},
    {kEFail, "Unspecified error"},
    {kEIllegalMethodCall, "A method was called at an unexpected time."},
    {kRegdbEClassNotReg, "Class not registered"},
}};

constexpr std::uint32_t kWin32FacilityMask = 0xFFFF0000u;
constexpr std::uint32_t kWin32Facility = 0x80070000u;

std::string_view win32_text(std::uint32_t code) {
  for (const auto& t : kTexts)
    if (t.code == code) return t.text;
  return {};
}

}  // namespace

std::string system_error_text(std::uint32_t code) {
  if (auto text = win32_text(code); !text.empty()) return fmt::format("{} (os error {})", text, code);
  return fmt::format("Unknown error (os error {})", code);
}

std::string hresult_text(std::int32_t hresult) {
  const auto bits = static_cast<std::uint32_t>(hresult);
  std::string_view text;
  for (const auto& t : kHresultTexts)
    if (t.code == hresult) text = t.text;
  if (text.empty() && (bits & kWin32FacilityMask) == kWin32Facility) text = win32_text(bits & 0xFFFF);
  if (text.empty()) text = "Unknown error";
  return fmt::format("{} (0x{:08X})", text, bits);
}

}  // namespace qm::os
