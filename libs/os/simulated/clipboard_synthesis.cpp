#include "os/simulated/clipboard_synthesis.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/utf16.h"
#include "os/clipboard.h"
#include "os/simulated/code_pages.h"

namespace qm::os {

namespace {

constexpr std::array<std::uint32_t, 3> kTextFormats = {kCfUnicodeText, kCfText, kCfOemText};
constexpr std::array<std::uint32_t, 2> kDibFormats = {kCfDib, kCfDibV5};

constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kV5HeaderSize = 124;
constexpr std::size_t kMasksSize = 12;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kLcsSrgb = 0x73524742;
constexpr std::uint32_t kLcsGmImages = 4;

bool contains(const std::vector<std::uint32_t>& formats, std::uint32_t format) {
  return std::find(formats.begin(), formats.end(), format) != formats.end();
}

// The first of `group` that was set.
std::optional<std::uint32_t> first_set(const std::vector<std::uint32_t>& set_formats, auto group) {
  for (std::uint32_t f : set_formats)
    if (std::find(group.begin(), group.end(), f) != group.end()) return f;
  return std::nullopt;
}

std::uint32_t read_u32(ByteView bytes, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

void write_u32(Bytes& bytes, std::size_t at, std::uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

std::u16string text_of(std::uint32_t format, ByteView block, std::uint16_t language_id) {
  if (format == kCfUnicodeText) return std::u16string(up_to_first_zero(utf16_from_le_bytes(block)));
  ByteView bytes = block.subspan(0, std::find(block.begin(), block.end(), 0) - block.begin());
  return decode_code_page(format == kCfText ? ansi_code_page_of(language_id) : oem_code_page_of(language_id), bytes);
}

Bytes text_block(std::uint32_t format, std::u16string_view text, std::uint16_t language_id) {
  if (format == kCfUnicodeText) return utf16le_bytes(std::u16string(text) + u'\0');
  Bytes out =
      encode_code_page(format == kCfText ? ansi_code_page_of(language_id) : oem_code_page_of(language_id), text);
  out.push_back(0);
  return out;
}

bool bitfields(ByteView dib) { return read_u32(dib, 16) == kBiBitfields; }

// A BITMAPINFOHEADER (40 bytes, with its three masks after it for bit fields) from a longer one.
Bytes info_header_from_longer(ByteView dib, std::size_t header_size) {
  Bytes out(dib.begin(), dib.begin() + kInfoHeaderSize);
  write_u32(out, 0, kInfoHeaderSize);
  if (bitfields(dib) && header_size >= kInfoHeaderSize + kMasksSize)
    out.insert(out.end(), dib.begin() + kInfoHeaderSize, dib.begin() + kInfoHeaderSize + kMasksSize);
  out.insert(out.end(), dib.begin() + header_size, dib.end());
  return out;
}

// A BITMAPV5HEADER from a shorter one; the masks of a 40-byte bit-field header follow it.
std::optional<Bytes> v5_header_from_shorter(ByteView dib, std::size_t header_size) {
  Bytes out(kV5HeaderSize, 0);
  std::memcpy(out.data(), dib.data(), std::min(header_size, kV5HeaderSize));
  write_u32(out, 0, kV5HeaderSize);
  std::size_t rest = header_size;
  if (bitfields(dib) && header_size == kInfoHeaderSize) {
    if (dib.size() < kInfoHeaderSize + kMasksSize) return std::nullopt;
    std::memcpy(out.data() + kInfoHeaderSize, dib.data() + kInfoHeaderSize, kMasksSize);
    rest += kMasksSize;
  }
  if (header_size < 108) {
    write_u32(out, 56, kLcsSrgb);
    write_u32(out, 108, kLcsGmImages);
  }
  out.insert(out.end(), dib.begin() + rest, dib.end());
  return out;
}

std::optional<Bytes> convert_dib(std::uint32_t format, ByteView dib) {
  if (dib.size() < kInfoHeaderSize) return std::nullopt;
  std::size_t header_size = read_u32(dib, 0);
  if (header_size < kInfoHeaderSize || header_size > dib.size()) return std::nullopt;
  if (format == kCfDib) return info_header_from_longer(dib, header_size);
  if (header_size >= kV5HeaderSize) return Bytes(dib.begin(), dib.end());
  return v5_header_from_shorter(dib, header_size);
}

}  // namespace

std::vector<std::uint32_t> synthesized_formats(const std::vector<std::uint32_t>& set_formats) {
  std::vector<std::uint32_t> out;
  if (first_set(set_formats, kTextFormats)) {
    if (!contains(set_formats, kCfLocale)) out.push_back(kCfLocale);
    for (std::uint32_t f : kTextFormats)
      if (!contains(set_formats, f)) out.push_back(f);
  }
  if (first_set(set_formats, kDibFormats))
    for (std::uint32_t f : kDibFormats)
      if (!contains(set_formats, f)) out.push_back(f);
  return out;
}

std::optional<std::uint32_t> synthesis_source(std::uint32_t format, const std::vector<std::uint32_t>& set_formats) {
  if (contains(set_formats, format)) return std::nullopt;
  if (format == kCfLocale || std::find(kTextFormats.begin(), kTextFormats.end(), format) != kTextFormats.end())
    return first_set(set_formats, kTextFormats);
  if (std::find(kDibFormats.begin(), kDibFormats.end(), format) != kDibFormats.end())
    return first_set(set_formats, kDibFormats);
  return std::nullopt;
}

std::optional<Bytes> synthesize(std::uint32_t format, std::uint32_t source_format, ByteView source,
                                std::uint16_t language_id) {
  if (format == kCfLocale) {
    Bytes lcid(4, 0);
    write_u32(lcid, 0, language_id);
    return lcid;
  }
  if (format == kCfDib || format == kCfDibV5) return convert_dib(format, source);
  return text_block(format, text_of(source_format, source, language_id), language_id);
}

}  // namespace qm::os
