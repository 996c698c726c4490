#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace qm::os {

// The single-byte code pages the system converts clipboard text with: the ANSI page (1252) and
// the OEM pages of US English (437) and Western Europe (850).
inline constexpr std::uint32_t kCodePageAnsiLatin1 = 1252;
inline constexpr std::uint32_t kCodePageOemUs = 437;
inline constexpr std::uint32_t kCodePageOemLatin1 = 850;

// The ANSI and OEM code pages of a language id (0x0407 German, 0x0409 English, ...).
std::uint32_t ansi_code_page_of(std::uint16_t language_id);
std::uint32_t oem_code_page_of(std::uint16_t language_id);

// Text in one of the pages above to UTF-16 and back; a character the page lacks becomes '?', a
// byte it leaves undefined U+FFFD.
std::u16string decode_code_page(std::uint32_t code_page, ByteView bytes);
Bytes encode_code_page(std::uint32_t code_page, std::u16string_view text);

}  // namespace qm::os
