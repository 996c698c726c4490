#include "os/simulated/code_pages.h"

#include <iconv.h>

#include <array>
#include <map>
#include <mutex>

#include "base/check.h"

namespace qm::os {

namespace {

constexpr std::uint16_t kPrimaryGerman = 0x07;
constexpr char16_t kUndefined = 0xFFFD;

struct CodePageName {
  std::uint32_t code_page;
  const char* iconv_name;
};

constexpr std::array<CodePageName, 3> kCodePages = {{
    {kCodePageAnsiLatin1, "CP1252"},
    {kCodePageOemUs, "IBM437"},
    {kCodePageOemLatin1, "IBM850"},
}};

// The upper half of a page, as the C library's converter knows it; the lower half is ASCII in
// all three pages.
struct Table {
  std::array<char16_t, 128> upper{};
  std::map<char16_t, std::uint8_t> reverse;
};

Table build_table(const char* iconv_name) {
  Table table;
  iconv_t cd = iconv_open("UTF-16LE", iconv_name);
  QM_CHECK(cd != reinterpret_cast<iconv_t>(-1), "the C library lacks a code page converter");
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    char in = static_cast<char>(byte);
    std::array<unsigned char, 4> out{};
    char* in_ptr = &in;
    char* out_ptr = reinterpret_cast<char*>(out.data());
    std::size_t in_left = 1, out_left = out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    bool converted = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1) &&
                     out.size() - out_left == 2;
    char16_t unit = converted ? static_cast<char16_t>(out[0] | out[1] << 8) : kUndefined;
    table.upper[byte - 0x80] = unit;
    if (converted) table.reverse.emplace(unit, static_cast<std::uint8_t>(byte));
  }
  iconv_close(cd);
  return table;
}

const Table& table_of(std::uint32_t code_page) {
  static std::mutex mutex;
  static std::map<std::uint32_t, Table> tables;
  std::lock_guard lock(mutex);
  if (auto it = tables.find(code_page); it != tables.end()) return it->second;
  for (const auto& page : kCodePages)
    if (page.code_page == code_page) return tables.emplace(code_page, build_table(page.iconv_name)).first->second;
  QM_CHECK(false, "an unknown code page");
  return tables.begin()->second;
}

}  // namespace

std::uint32_t ansi_code_page_of(std::uint16_t) { return kCodePageAnsiLatin1; }

std::uint32_t oem_code_page_of(std::uint16_t language_id) {
  return (language_id & 0x3FF) == kPrimaryGerman ? kCodePageOemLatin1 : kCodePageOemUs;
}

std::u16string decode_code_page(std::uint32_t code_page, ByteView bytes) {
  const Table& table = table_of(code_page);
  std::u16string out;
  out.reserve(bytes.size());
  for (std::uint8_t b : bytes) out += b < 0x80 ? char16_t{b} : table.upper[b - 0x80];
  return out;
}

Bytes encode_code_page(std::uint32_t code_page, std::u16string_view text) {
  const Table& table = table_of(code_page);
  Bytes out;
  out.reserve(text.size());
  for (char16_t unit : text) {
    if (unit < 0x80) {
      out.push_back(static_cast<std::uint8_t>(unit));
      continue;
    }
    auto it = table.reverse.find(unit);
    out.push_back(it == table.reverse.end() ? std::uint8_t{'?'} : it->second);
  }
  return out;
}

}  // namespace qm::os
