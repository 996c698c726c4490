#include "os/simulated/keyboard_layouts.h"

#include <array>
#include <utility>

namespace qm::os {

namespace {

constexpr char16_t kCircumflex = u'^';
constexpr char16_t kAcute = u'\u00B4';
constexpr char16_t kGrave = u'`';

// Letters on the QWERTY rows: virtual key (its capital) and scan code.
constexpr std::array<std::pair<char, std::uint8_t>, 26> kQwertyLetters{{
    {'Q', 0x10}, {'W', 0x11}, {'E', 0x12}, {'R', 0x13}, {'T', 0x14}, {'Y', 0x15}, {'U', 0x16}, {'I', 0x17}, {'O', 0x18},
    {'P', 0x19}, {'A', 0x1E}, {'S', 0x1F}, {'D', 0x20}, {'F', 0x21}, {'G', 0x22}, {'H', 0x23}, {'J', 0x24}, {'K', 0x25},
    {'L', 0x26}, {'Z', 0x2C}, {'X', 0x2D}, {'C', 0x2E}, {'V', 0x2F}, {'B', 0x30}, {'N', 0x31}, {'M', 0x32},
}};

constexpr LayoutKey letter(char capital, std::uint8_t scan, char16_t altgr = 0) {
  return {static_cast<std::uint8_t>(capital), scan, static_cast<char16_t>(capital - 'A' + 'a'),
          static_cast<char16_t>(capital), altgr, false, false, true};
}

constexpr LayoutKey key(std::uint8_t vk, std::uint8_t scan, char16_t plain, char16_t shifted, char16_t altgr = 0) {
  return {vk, scan, plain, shifted, altgr, false, false, false};
}

template <std::size_t N>
constexpr std::array<LayoutKey, N + 26> with_letters(const std::array<LayoutKey, N>& others, bool qwertz) {
  std::array<LayoutKey, N + 26> all{};
  for (std::size_t i = 0; i < 26; ++i) {
    auto [capital, scan] = kQwertyLetters[i];
    if (qwertz && capital == 'Y') scan = 0x2C;
    if (qwertz && capital == 'Z') scan = 0x15;
    char16_t altgr = 0;
    if (qwertz && capital == 'Q') altgr = u'@';
    if (qwertz && capital == 'E') altgr = u'\u20AC';
    if (qwertz && capital == 'M') altgr = u'\u00B5';
    all[i] = letter(capital, scan, altgr);
  }
  for (std::size_t i = 0; i < N; ++i) all[26 + i] = others[i];
  return all;
}

constexpr std::array<LayoutKey, 22> kUsOthers{{
    key('1', 0x02, u'1', u'!'), key('2', 0x03, u'2', u'@'), key('3', 0x04, u'3', u'#'), key('4', 0x05, u'4', u'$'),
    key('5', 0x06, u'5', u'%'), key('6', 0x07, u'6', u'^'), key('7', 0x08, u'7', u'&'), key('8', 0x09, u'8', u'*'),
    key('9', 0x0A, u'9', u'('), key('0', 0x0B, u'0', u')'), key(0xBD, 0x0C, u'-', u'_'), key(0xBB, 0x0D, u'=', u'+'),
    key(0xDB, 0x1A, u'[', u'{'), key(0xDD, 0x1B, u']', u'}'), key(0xBA, 0x27, u';', u':'), key(0xDE, 0x28, u'\'', u'"'),
    key(0xC0, 0x29, u'`', u'~'), key(0xDC, 0x2B, u'\\', u'|'), key(0xBC, 0x33, u',', u'<'), key(0xBE, 0x34, u'.', u'>'),
    key(0xBF, 0x35, u'/', u'?'), key(0x20, 0x39, u' ', u' '),
}};

constexpr std::array<LayoutKey, 23> kGermanOthers{{
    key('1', 0x02, u'1', u'!'), key('2', 0x03, u'2', u'"', u'\u00B2'), key('3', 0x04, u'3', u'\u00A7', u'\u00B3'),
    key('4', 0x05, u'4', u'$'), key('5', 0x06, u'5', u'%'), key('6', 0x07, u'6', u'&'), key('7', 0x08, u'7', u'/', u'{'),
    key('8', 0x09, u'8', u'(', u'['), key('9', 0x0A, u'9', u')', u']'), key('0', 0x0B, u'0', u'=', u'}'),
    key(0xDB, 0x0C, u'\u00DF', u'?', u'\\'),
    {0xDD, 0x0D, kAcute, kGrave, 0, true, true, false},  // dead acute, shifted dead grave
    {0xBA, 0x1A, u'\u00FC', u'\u00DC', 0, false, false, true}, key(0xBB, 0x1B, u'+', u'*', u'~'),
    {0xC0, 0x27, u'\u00F6', u'\u00D6', 0, false, false, true}, {0xDE, 0x28, u'\u00E4', u'\u00C4', 0, false, false, true},
    {0xDC, 0x29, kCircumflex, u'\u00B0', 0, true, false, false},  // dead circumflex
    key(0xBF, 0x2B, u'#', u'\''), key(0xBC, 0x33, u',', u';'), key(0xBE, 0x34, u'.', u':'), key(0xBD, 0x35, u'-', u'_'),
    key(0xE2, 0x56, u'<', u'>', u'|'), key(0x20, 0x39, u' ', u' '),
}};

constexpr auto kUsKeys = with_letters(kUsOthers, false);
constexpr auto kGermanKeys = with_letters(kGermanOthers, true);
constexpr std::array kLayouts{KeyboardLayout{kLayoutUsEnglish, kUsKeys}, KeyboardLayout{kLayoutGerman, kGermanKeys}};

constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 38> kCommonScans{{
    {0x1B, 0x01}, {0x08, 0x0E}, {0x09, 0x0F}, {0x0D, 0x1C}, {0xA2, 0x1D}, {0xA3, 0x1D}, {0xA0, 0x2A}, {0xA1, 0x36},
    {0xA4, 0x38}, {0xA5, 0x38}, {0x14, 0x3A}, {0x70, 0x3B}, {0x71, 0x3C}, {0x72, 0x3D}, {0x73, 0x3E}, {0x74, 0x3F},
    {0x75, 0x40}, {0x76, 0x41}, {0x77, 0x42}, {0x78, 0x43}, {0x79, 0x44}, {0x7A, 0x57}, {0x7B, 0x58}, {0x25, 0x4B},
    {0x26, 0x48}, {0x27, 0x4D}, {0x28, 0x50}, {0x2D, 0x52}, {0x2E, 0x53}, {0x24, 0x47}, {0x23, 0x4F}, {0x21, 0x49},
    {0x22, 0x51}, {0x5B, 0x5B}, {0x5C, 0x5C}, {0x5D, 0x5D}, {0x13, 0x45}, {0x90, 0x45},
}};

struct Composition {
  char16_t accent;
  char16_t base;
  char16_t composed;
};

constexpr std::array<Composition, 38> kCompositions{{
    {kCircumflex, u'a', u'\u00E2'}, {kCircumflex, u'e', u'\u00EA'}, {kCircumflex, u'i', u'\u00EE'},
    {kCircumflex, u'o', u'\u00F4'}, {kCircumflex, u'u', u'\u00FB'}, {kCircumflex, u'A', u'\u00C2'},
    {kCircumflex, u'E', u'\u00CA'}, {kCircumflex, u'I', u'\u00CE'}, {kCircumflex, u'O', u'\u00D4'},
    {kCircumflex, u'U', u'\u00DB'}, {kAcute, u'a', u'\u00E1'},      {kAcute, u'e', u'\u00E9'},
    {kAcute, u'i', u'\u00ED'},      {kAcute, u'o', u'\u00F3'},      {kAcute, u'u', u'\u00FA'},
    {kAcute, u'y', u'\u00FD'},      {kAcute, u'A', u'\u00C1'},      {kAcute, u'E', u'\u00C9'},
    {kAcute, u'I', u'\u00CD'},      {kAcute, u'O', u'\u00D3'},      {kAcute, u'U', u'\u00DA'},
    {kAcute, u'Y', u'\u00DD'},      {kGrave, u'a', u'\u00E0'},      {kGrave, u'e', u'\u00E8'},
    {kGrave, u'i', u'\u00EC'},      {kGrave, u'o', u'\u00F2'},      {kGrave, u'u', u'\u00F9'},
    {kGrave, u'A', u'\u00C0'},      {kGrave, u'E', u'\u00C8'},      {kGrave, u'I', u'\u00CC'},
    {kGrave, u'O', u'\u00D2'},      {kGrave, u'U', u'\u00D9'},      {kAcute, u'c', u'\u0107'},
    {kAcute, u'C', u'\u0106'},      {kAcute, u'n', u'\u0144'},      {kAcute, u'N', u'\u0143'},
    {kAcute, u's', u'\u015B'},      {kAcute, u'S', u'\u015A'},
}};

}  // namespace

const KeyboardLayout* keyboard_layout(std::uint64_t hkl) {
  for (const KeyboardLayout& layout : kLayouts)
    if (layout.hkl == hkl) return &layout;
  return nullptr;
}

const LayoutKey* layout_key(const KeyboardLayout& layout, std::uint32_t vk) {
  for (const LayoutKey& k : layout.keys)
    if (k.vk == vk) return &k;
  return nullptr;
}

std::optional<std::uint8_t> common_scan_code(std::uint32_t vk) {
  for (auto [key_vk, scan] : kCommonScans)
    if (key_vk == vk) return scan;
  return std::nullopt;
}

std::optional<char16_t> compose_accent(char16_t accent, char16_t next) {
  if (next == u' ') return accent;
  for (const Composition& c : kCompositions)
    if (c.accent == accent && c.base == next) return c.composed;
  return std::nullopt;
}

}  // namespace qm::os
