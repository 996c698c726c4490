#pragma once

#include <cstdint>
#include <string_view>

#include "os/geometry.h"

namespace qm::os {

// MessageBoxW's type flags.
inline constexpr std::uint32_t kMbOk = 0x0;
inline constexpr std::uint32_t kMbOkCancel = 0x1;
inline constexpr std::uint32_t kMbYesNoCancel = 0x3;
inline constexpr std::uint32_t kMbYesNo = 0x4;
inline constexpr std::uint32_t kMbIconError = 0x10;
inline constexpr std::uint32_t kMbSystemModal = 0x1000;
inline constexpr std::uint32_t kMbSetForeground = 0x10000;

// Its answers; 0 when the system could not show the box.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// The system's message box: shows text and buttons, blocks the caller until the user answers.
class MessageBox {
 public:
  virtual ~MessageBox() = default;
  virtual int message_box(Hwnd owner, std::string_view text, std::string_view caption, std::uint32_t type) = 0;
};

}  // namespace qm::os
