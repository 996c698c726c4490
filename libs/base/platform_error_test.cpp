#include "base/platform_error.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(PlatformError, EachKindHasItsDisplayForm) {
  struct Case {
    PlatformError error;
    const char* text;
  } cases[] = {
      {PlatformError::win32("RegisterClassW", hresult_from_last_error(1410)), "RegisterClassW: Win32 error 0x80070582"},
      {PlatformError::win32("SetTimer", 8), "SetTimer: Win32 error 0x8"},
      {PlatformError::win32("GetMessageW", 0), "GetMessageW: Win32 error 0x0"},
      // A negative status shows as its 32-bit two's complement, not with a minus sign.
      {PlatformError::win32("DwmSetWindowAttribute", -2147024809), "DwmSetWindowAttribute: Win32 error 0x80070057"},
      {PlatformError::busy(), "clipboard is busy"},
      {PlatformError::unsupported("clipboard history"), "not supported on this system: clipboard history"},
      {PlatformError::other("message thread is stopping"), "message thread is stopping"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform_error_text(c.error), c.text);
}

TEST(PlatformError, LastErrorsBecomeHresults) {
  struct Case {
    std::int32_t last_error, hresult;
  } cases[] = {
      {5, static_cast<std::int32_t>(0x80070005u)},
      {0x12345, static_cast<std::int32_t>(0x80072345u)},  // only the low 16 bits survive
      {0, 0},
      {static_cast<std::int32_t>(0x80004005u), static_cast<std::int32_t>(0x80004005u)},  // already an HRESULT
  };
  for (const auto& c : cases) EXPECT_EQ(hresult_from_last_error(c.last_error), c.hresult) << c.last_error;
}

}  // namespace
}  // namespace qm
