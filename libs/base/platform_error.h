#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace qm {

// The error value of every platform operation.
struct PlatformError {
  // A failed system call: its name and the code it left (the status it returned, or the HRESULT
  // formed from the thread's last error).
  struct Win32 {
    std::string call;
    std::int32_t code = 0;
  };
  // The clipboard is held open by another program.
  struct Busy {};
  // The system lacks what the operation needs.
  struct Unsupported {
    std::string what;
  };
  // Anything else, as a message of its own.
  struct Other {
    std::string message;
  };
  std::variant<Win32, Busy, Unsupported, Other> kind;

  static PlatformError win32(std::string call, std::int32_t code) { return {Win32{std::move(call), code}}; }
  static PlatformError busy() { return {Busy{}}; }
  static PlatformError unsupported(std::string what) { return {Unsupported{std::move(what)}}; }
  static PlatformError other(std::string message) { return {Other{std::move(message)}}; }
};

// The display form: "{call}: Win32 error 0x{code:x}" (a negative code as its 32-bit two's
// complement, no leading zeros), "clipboard is busy", "not supported on this system: {}", or the
// message itself.
std::string platform_error_text(const PlatformError& error);

// A thread's last error as an HRESULT: a positive code c becomes 0x80070000 | (c & 0xFFFF); zero
// and negative codes pass unchanged.
std::int32_t hresult_from_last_error(std::int32_t code);

}  // namespace qm
