#include "base/platform_error.h"

#include <fmt/format.h>

namespace qm {

std::string platform_error_text(const PlatformError& error) {
  struct Visitor {
    std::string operator()(const PlatformError::Win32& e) const {
      return fmt::format("{}: Win32 error {:#x}", e.call, static_cast<std::uint32_t>(e.code));
    }
    std::string operator()(const PlatformError::Busy&) const { return "clipboard is busy"; }
    std::string operator()(const PlatformError::Unsupported& e) const {
      return fmt::format("not supported on this system: {}", e.what);
    }
    std::string operator()(const PlatformError::Other& e) const { return e.message; }
  };
  return std::visit(Visitor{}, error.kind);
}

std::int32_t hresult_from_last_error(std::int32_t code) {
  if (code <= 0) return code;
  return static_cast<std::int32_t>(0x80070000u | (static_cast<std::uint32_t>(code) & 0xFFFFu));
}

}  // namespace qm
