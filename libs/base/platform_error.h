#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace qm {

// The failure of a platform operation.
struct PlatformError {
  struct WindowsCall {
    std::string call;       // the failed system call's name
    std::uint32_t code = 0; // HRESULT or status the call gave
  };
  struct Busy {};
  struct Unsupported {
    std::string what;
  };
  struct Message {
    std::string text;
  };
  std::variant<WindowsCall, Busy, Unsupported, Message> kind;

  static PlatformError windows_call(std::string call, std::uint32_t code) {
    return {WindowsCall{std::move(call), code}};
  }
  static PlatformError busy() { return {Busy{}}; }
  static PlatformError unsupported(std::string what) { return {Unsupported{std::move(what)}}; }
  static PlatformError message(std::string text) { return {Message{std::move(text)}}; }
};

// "{call}: Win32 error 0x{code:x}", "clipboard is busy", "not supported on this system: {}", or the
// message itself.
std::string clipboard_error_fmt(const PlatformError& error);

// A thread's last error as an HRESULT: positive codes c become 0x80070000 | (c & 0xFFFF).
std::uint32_t hresult_from_last_error(std::int32_t code);

}  // namespace qm
