#include "os/simulated/clipboard_content.h"

#include <fmt/format.h>

#include "base/utf16.h"
#include "os/clipboard.h"
#include "os/simulated/code_pages.h"

namespace qm::os {

namespace {

constexpr std::uint32_t kDropFilesHeader = 20;
constexpr std::string_view kHtmlBefore = "<html><body>\r\n<!--StartFragment-->";
constexpr std::string_view kHtmlAfter = "<!--EndFragment-->\r\n</body></html>";

void put_u32(Bytes& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

Bytes with_zero(std::string_view text) {
  Bytes out = to_bytes(text);
  out.push_back(0);
  return out;
}

std::string html_header(std::size_t start_html, std::size_t end_html, std::size_t start_fragment,
                        std::size_t end_fragment, std::optional<std::string_view> source_url) {
  std::string header = fmt::format(
      "Version:0.9\r\nStartHTML:{:010}\r\nEndHTML:{:010}\r\nStartFragment:{:010}\r\nEndFragment:{:010}\r\n",
      start_html, end_html, start_fragment, end_fragment);
  if (source_url) header += fmt::format("SourceURL:{}\r\n", *source_url);
  return header;
}

}  // namespace

ClipboardData unicode_text_data(std::string_view utf8) {
  return {kCfUnicodeText, "", utf16le_bytes(utf16_from_utf8(utf8) + u'\0'), 0};
}

ClipboardData ansi_text_data(std::string_view latin1) { return {kCfText, "", with_zero(latin1), 0}; }

ClipboardData rtf_data(std::string_view rtf) { return {0, "Rich Text Format", with_zero(rtf), 0}; }

ClipboardData html_data(std::string_view fragment, std::optional<std::string_view> source_url) {
  return {0, "HTML Format", html_clipboard_format(fragment, source_url), 0};
}

ClipboardData files_data(const std::vector<std::string>& paths, bool wide) {
  return {kCfHdrop, "", dropfiles_block(paths, wide), 0};
}

ClipboardData png_data(Bytes png) { return {0, "PNG", std::move(png), 0}; }
ClipboardData dib_data(Bytes dib) { return {kCfDib, "", std::move(dib), 0}; }
ClipboardData dibv5_data(Bytes dib) { return {kCfDibV5, "", std::move(dib), 0}; }

ClipboardData flag_data(std::string name, std::uint32_t value) {
  Bytes bytes;
  put_u32(bytes, value);
  return {0, std::move(name), std::move(bytes), 0};
}

ClipboardData marker_data(std::string name) { return {0, std::move(name), {}, 0}; }

Bytes html_clipboard_format(std::string_view fragment, std::optional<std::string_view> source_url) {
  // The header's length does not depend on the offsets: each is ten digits.
  const std::size_t start_html = html_header(0, 0, 0, 0, source_url).size();
  const std::size_t start_fragment = start_html + kHtmlBefore.size();
  const std::size_t end_fragment = start_fragment + fragment.size();
  const std::size_t end_html = end_fragment + kHtmlAfter.size();
  std::string block = html_header(start_html, end_html, start_fragment, end_fragment, source_url);
  block += kHtmlBefore;
  block += fragment;
  block += kHtmlAfter;
  return with_zero(block);
}

Bytes dropfiles_block(const std::vector<std::string>& paths, bool wide) {
  Bytes out;
  for (std::uint32_t field : {kDropFilesHeader, 0u, 0u, 0u, wide ? 1u : 0u}) put_u32(out, field);
  auto append = [&](const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); };
  const Bytes zero(wide ? 2 : 1, 0);
  for (const auto& path : paths) {
    append(wide ? utf16le_bytes(utf16_from_utf8(path)) : encode_code_page(kCodePageAnsiLatin1, utf16_from_utf8(path)));
    append(zero);
  }
  append(zero);
  return out;
}

}  // namespace qm::os
