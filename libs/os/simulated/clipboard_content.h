#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace qm::os {

// The fill of a block's bytes beyond its data: what an allocation that was rounded up, or a
// program that claims more than it wrote, leaves there.
inline constexpr std::uint8_t kBlockFill = 0xCD;

// One format of a copy by another program: a predefined format, or a registered one by name.
struct ClipboardData {
  std::uint32_t format = 0;
  std::string name;
  Bytes bytes;
  // 0: the block is as long as the data; more: that long, the rest kBlockFill.
  std::size_t block_size = 0;
};

// What programs put on the clipboard, as they lay it out.
ClipboardData unicode_text_data(std::string_view utf8);  // UTF-16LE with its zero unit
ClipboardData ansi_text_data(std::string_view latin1);   // the bytes as given, with a zero
ClipboardData rtf_data(std::string_view rtf);            // "Rich Text Format" with a zero
ClipboardData html_data(std::string_view fragment, std::optional<std::string_view> source_url = std::nullopt);
ClipboardData files_data(const std::vector<std::string>& paths, bool wide = true);
ClipboardData png_data(Bytes png);
ClipboardData dib_data(Bytes dib);
ClipboardData dibv5_data(Bytes dib);
// A registered format holding a little-endian u32 ("CanIncludeInClipboardHistory" 0, ...).
ClipboardData flag_data(std::string name, std::uint32_t value);
// A registered format whose presence is the message ("Clipboard Viewer Ignore", ...).
ClipboardData marker_data(std::string name);

// "HTML Format": the header (Version, StartHTML, EndHTML, StartFragment, EndFragment as ten-digit
// byte offsets into the block, then SourceURL when given), the document around the fragment
// with its markers, and a terminating zero.
Bytes html_clipboard_format(std::string_view fragment, std::optional<std::string_view> source_url);

// A DROPFILES block: the 20-byte header (file list at 20, fWide as asked), each path with its
// terminating zero (UTF-16LE, or Windows-1252 bytes when narrow), and one more zero.
Bytes dropfiles_block(const std::vector<std::string>& paths, bool wide);

}  // namespace qm::os
