#include "base/platform_error.h"

#include <fmt/format.h>

namespace qm {

std::string clipboard_error_fmt(const PlatformError& error) {
  struct Visitor {
    std::string operator()(const PlatformError::WindowsCall& e) const {
      return fmt::format("{}: Win32 error {:#x}", e.call, e.code);
    }
    std::string operator()(const PlatformError::Busy&) const { return "clipboard is busy"; }
    std::string operator()(const PlatformError::Unsupported& e) const {
      return fmt::format("not supported on this system: {}", e.what);
    }
    std::string operator()(const PlatformError::Message& e) const { return e.text; }
  };
  return std::visit(Visitor{}, error.kind);
}

std::uint32_t hresult_from_last_error(std::int32_t code) {
  if (code > 0) return 0x80070000u | (static_cast<std::uint32_t>(code) & 0xFFFFu);
  return static_cast<std::uint32_t>(code);
}

}  // namespace qm
