#pragma once

#include <cstdint>

namespace qm::os {

// Virtual-key codes of the keys the system and the program name.
inline constexpr std::uint32_t kVkLButton = 0x01;
inline constexpr std::uint32_t kVkRButton = 0x02;
inline constexpr std::uint32_t kVkMButton = 0x04;
inline constexpr std::uint32_t kVkUnassigned07 = 0x07;
inline constexpr std::uint32_t kVkBack = 0x08;
inline constexpr std::uint32_t kVkTab = 0x09;
inline constexpr std::uint32_t kVkReturn = 0x0D;
inline constexpr std::uint32_t kVkShift = 0x10;
inline constexpr std::uint32_t kVkControl = 0x11;
inline constexpr std::uint32_t kVkMenu = 0x12;
inline constexpr std::uint32_t kVkCapital = 0x14;
inline constexpr std::uint32_t kVkEscape = 0x1B;
inline constexpr std::uint32_t kVkSpace = 0x20;
inline constexpr std::uint32_t kVkLeft = 0x25;
inline constexpr std::uint32_t kVkUp = 0x26;
inline constexpr std::uint32_t kVkRight = 0x27;
inline constexpr std::uint32_t kVkDown = 0x28;
inline constexpr std::uint32_t kVkDelete = 0x2E;
inline constexpr std::uint32_t kVkV = 0x56;
inline constexpr std::uint32_t kVkLWin = 0x5B;
inline constexpr std::uint32_t kVkRWin = 0x5C;
inline constexpr std::uint32_t kVkF10 = 0x79;
inline constexpr std::uint32_t kVkLShift = 0xA0;
inline constexpr std::uint32_t kVkRShift = 0xA1;
inline constexpr std::uint32_t kVkLControl = 0xA2;
inline constexpr std::uint32_t kVkRControl = 0xA3;
inline constexpr std::uint32_t kVkLMenu = 0xA4;
inline constexpr std::uint32_t kVkRMenu = 0xA5;
inline constexpr std::uint32_t kVkUnassignedE8 = 0xE8;

}  // namespace qm::os
