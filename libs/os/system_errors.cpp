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

constexpr std::array<ErrorText, 26> kTexts = {{
    {kErrorFileNotFound, "The system cannot find the file specified."},
    {kErrorAccessDenied, "Access is denied."},
    {kErrorInvalidHandle, "The handle is invalid."},
    {kErrorNotEnoughMemory, "Not enough memory resources are available to process this command."},
    {kErrorInvalidData, "The data is invalid."},
    {kErrorNoMoreFiles, "There are no more files."},
    {kErrorBadLength, "The program issued a command but the command length is incorrect."},
    {kErrorGenFailure, "A device attached to the system is not functioning."},
    {kErrorInvalidParameter, "The parameter is incorrect."},
    {kErrorBufferOverflow, "The file name is too long."},
    {kErrorInsufficientBuffer, "The data area passed to a system call is too small."},
    {kErrorMoreData, "More data is available."},
    {kErrorNoMoreItems, "No more data is available."},
    {kErrorKeyDeleted, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {kErrorInvalidWindowHandle, "Invalid window handle."},
    {kErrorTopLevelWithChildStyle, "Cannot create a top-level child window."},
    {kErrorCannotFindWindowClass, "Cannot find window class."},
    {kErrorWindowOfOtherThread, "Invalid window; it belongs to other thread."},
    {kErrorHotkeyAlreadyRegistered, "Hot key is already registered."},
    {kErrorClassAlreadyExists, "Class already exists."},
    {kErrorInvalidIndex, "Invalid index."},
    {kErrorInvalidThreadId, "Invalid thread identifier."},
    {kErrorTimeout, "This operation returned because the timeout period expired."},
    {kErrorUnsupportedType, "Data of this type is not supported."},
    {kErrorResourceTypeNotFound, "The specified resource type cannot be found in the image file."},
    {kErrorNotEnoughQuota, "Not enough quota is available to process this command."},
}};

}  // namespace

std::string system_error_text(std::uint32_t code) {
  for (const auto& t : kTexts)
    if (t.code == code) return fmt::format("{} (os error {})", t.text, code);
  return fmt::format("Unknown error (os error {})", code);
}

}  // namespace qm::os
