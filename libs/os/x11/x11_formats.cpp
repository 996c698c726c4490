#include "os/x11/x11_formats.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "base/ascii.h"
#include "base/utf16.h"
#include "os/clipboard.h"
#include "os/simulated/code_pages.h"

namespace qm::os {

namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kDropFilesHeaderSize = 20;

bool offers(const std::vector<std::string>& offered, std::string_view target) {
  return std::find(offered.begin(), offered.end(), target) != offered.end();
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Percent-decoding; none for a broken escape or a decoded NUL (a path never holds one).
std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char c = static_cast<char>(high * 16 + low);
    if (c == '\0') return std::nullopt;
    out += c;
    i += 2;
  }
  return out;
}

// "file:///a/b" and "file://localhost/a/b" name the local path "/a/b"; other hosts are not ours.
std::optional<std::string> local_path_of(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (!starts_with_ascii_ci(uri, kScheme)) return std::nullopt;
  std::string_view rest = uri.substr(kScheme.size());
  if (starts_with_ascii_ci(rest, "localhost/")) rest.remove_prefix(std::string_view("localhost").size());
  if (!rest.starts_with('/')) return std::nullopt;
  if (auto hash = rest.find_first_of("?#"); hash != std::string_view::npos) rest = rest.substr(0, hash);
  return percent_decoded(rest);
}

std::string percent_encoded_path(std::string_view path) {
  constexpr std::string_view kKept = "/-._~!$&'()*+,;=:@";
  std::string out;
  for (unsigned char c : path) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || kKept.find(c) != kKept.npos) {
      out += static_cast<char>(c);
    } else {
      constexpr char kDigits[] = "0123456789ABCDEF";
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

std::uint32_t read_le32(ByteView bytes, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// One "Name:value" header number of an HTML Format block.
std::optional<std::size_t> html_offset(std::string_view header, std::string_view name) {
  const std::size_t at = header.find(name);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view digits = header.substr(at + name.size());
  std::size_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end == digits.data()) return std::nullopt;
  return value;
}

// Text a program gave as UTF-16 (with its byte-order mark, as some browsers give HTML) or UTF-8.
std::string utf8_text_of(ByteView bytes) {
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
    return utf8_from_utf16(utf16_from_le_bytes(bytes.subspan(2)));
  std::string_view text = as_text(bytes);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return std::string(text);
}

std::string up_to_zero(std::string text) {
  if (auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
  return text;
}

}  // namespace

std::vector<std::string> wanted_targets(const std::vector<std::string>& offered) {
  std::vector<std::string> wanted;
  for (std::string_view text : {kTargetUtf8String, kTargetTextPlainUtf8}) {
    if (offers(offered, text)) {
      wanted.emplace_back(text);
      break;
    }
  }
  for (std::string_view other : {kTargetHtml, kTargetPng, kTargetUriList})
    if (offers(offered, other)) wanted.emplace_back(other);
  return wanted;
}

std::size_t read_bound(std::string_view target) { return target == kTargetHtml ? kLargestHtmlRead : kLargestRead; }

FormatFromTarget format_from_target(std::string_view target, ByteView bytes) {
  if (target == kTargetUtf8String || target == kTargetTextPlainUtf8) {
    std::string text = up_to_zero(utf8_text_of(bytes));
    if (text.empty()) return {std::nullopt, "the text is empty"};
    return {unicode_text_data(text), ""};
  }
  if (target == kTargetHtml) {
    std::string html = up_to_zero(utf8_text_of(bytes));
    if (html.empty()) return {std::nullopt, "the HTML is empty"};
    return {html_data(html), ""};
  }
  if (target == kTargetPng) {
    if (bytes.size() < kPngSignature.size() || !std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin()))
      return {std::nullopt, "the bytes are not a PNG"};
    return {png_data(Bytes(bytes.begin(), bytes.end())), ""};
  }
  if (target == kTargetUriList) {
    UriListPaths read = paths_from_uri_list(as_text(bytes));
    if (read.paths.empty()) return {std::nullopt, "the list names no local file"};
    return {files_data(read.paths), ""};
  }
  return {std::nullopt, "the target is not one the program reads"};
}

UriListPaths paths_from_uri_list(std::string_view list) {
  UriListPaths out;
  while (!list.empty()) {
    const std::size_t end = list.find('\n');
    std::string_view line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;
    // A raw control byte is in no URI; a NUL would split the path in two in the file block.
    const bool control = std::any_of(line.begin(), line.end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return byte < 0x20 || byte == 0x7F;
    });
    if (auto path = control ? std::nullopt : local_path_of(line)) {
      out.paths.push_back(std::move(*path));
    } else {
      out.refused.emplace_back(line);
    }
  }
  return out;
}

std::string uri_list_from_paths(const std::vector<std::string>& paths) {
  std::string out;
  for (const std::string& path : paths) {
    if (!path.starts_with('/')) continue;
    out += "file://" + percent_encoded_path(path) + "\r\n";
  }
  return out;
}

std::string html_document(ByteView block) {
  const std::string text = up_to_zero(std::string(as_text(block)));
  const auto start = html_offset(text, "StartHTML:");
  const auto end = html_offset(text, "EndHTML:");
  if (start && end && *start < *end && *end <= text.size()) return text.substr(*start, *end - *start);
  const std::size_t open = text.find('<');
  return open == std::string::npos ? std::string() : text.substr(open);
}

std::vector<std::string> paths_from_dropfiles(ByteView block) {
  if (block.size() < kDropFilesHeaderSize) return {};
  const std::size_t start = read_le32(block, 0);
  if (start > block.size()) return {};
  const bool wide = read_le32(block, 16) != 0;
  std::vector<std::string> paths;
  if (wide) {
    const std::u16string units = utf16_from_le_bytes(block.subspan(start));
    for (std::size_t at = 0; at < units.size();) {
      const std::u16string_view name = up_to_first_zero(std::u16string_view(units).substr(at));
      if (name.empty()) break;
      paths.push_back(utf8_from_utf16(name));
      at += name.size() + 1;
    }
    return paths;
  }
  for (std::size_t at = start; at < block.size();) {
    const auto zero = std::find(block.begin() + static_cast<std::ptrdiff_t>(at), block.end(), 0);
    const std::size_t length = static_cast<std::size_t>(zero - block.begin()) - at;
    if (length == 0) break;
    paths.push_back(utf8_from_utf16(decode_code_page(kCodePageAnsiLatin1, block.subspan(at, length))));
    at += length + 1;
  }
  return paths;
}

std::vector<ServedTarget> targets_from_formats(const std::vector<DesktopFormat>& formats) {
  std::vector<ServedTarget> out;
  for (const DesktopFormat& f : formats) {
    if (f.format == kCfUnicodeText) {
      const std::string text = utf8_from_utf16(up_to_first_zero(utf16_from_le_bytes(f.bytes)));
      out.push_back({std::string(kTargetUtf8String), std::string(kTargetUtf8String), to_bytes(text)});
      out.push_back({std::string(kTargetTextPlainUtf8), std::string(kTargetTextPlainUtf8), to_bytes(text)});
    } else if (equals_ascii_ci(f.name, "HTML Format")) {
      out.push_back({std::string(kTargetHtml), std::string(kTargetHtml), to_bytes(html_document(f.bytes))});
    } else if (equals_ascii_ci(f.name, "PNG")) {
      out.push_back({std::string(kTargetPng), std::string(kTargetPng), f.bytes});
    } else if (f.format == kCfHdrop) {
      const std::string list = uri_list_from_paths(paths_from_dropfiles(f.bytes));
      if (!list.empty()) out.push_back({std::string(kTargetUriList), std::string(kTargetUriList), to_bytes(list)});
    } else if (equals_ascii_ci(f.name, kConcealedMarker)) {
      out.push_back({std::string(kTargetPasswordHint), std::string(kTargetPasswordHint), to_bytes("secret")});
    }
  }
  return out;
}

}  // namespace qm::os
