#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "os/simulated/clipboard_content.h"

namespace qm::os {

// X selection targets the desktop's clipboard formats are carried as, both ways.
inline constexpr std::string_view kTargetUtf8String = "UTF8_STRING";
inline constexpr std::string_view kTargetTextPlainUtf8 = "text/plain;charset=utf-8";
inline constexpr std::string_view kTargetHtml = "text/html";
inline constexpr std::string_view kTargetPng = "image/png";
inline constexpr std::string_view kTargetUriList = "text/uri-list";
// The password managers' hint: "secret" marks a copy whose payload must never be read.
inline constexpr std::string_view kTargetPasswordHint = "x-kde-passwordManagerHint";
// The clipboard marker a concealed copy carries on the desktop.
inline constexpr std::string_view kConcealedMarker = "ExcludeClipboardContentFromMonitorProcessing";

// The largest payload of one target that is read or served: HTML as the clipboard service keeps
// it, everything else as large as a picture at the pixel limit may be as PNG.
inline constexpr std::size_t kLargestHtmlRead = 1'048'576;
inline constexpr std::size_t kLargestRead = 64 * 1'048'576;

// The targets worth asking an owner for, in the order they are read: the first text target the
// owner offers, then HTML, a picture and a file list.
std::vector<std::string> wanted_targets(const std::vector<std::string>& offered);
// The byte bound of one target's read.
std::size_t read_bound(std::string_view target);

// One target's bytes as the owner gave them, turned into the desktop's format; none, with the
// reason, when the bytes are not what the target promises.
struct FormatFromTarget {
  std::optional<ClipboardData> data;
  std::string refusal;
};
FormatFromTarget format_from_target(std::string_view target, ByteView bytes);

// The paths of a uri-list: file URIs with an absolute path, percent-decoded; comments skipped.
// Anything else (relative paths, other schemes, a raw control byte, a NUL after decoding) is
// refused by name in `refused`.
struct UriListPaths {
  std::vector<std::string> paths;
  std::vector<std::string> refused;
};
UriListPaths paths_from_uri_list(std::string_view list);
std::string uri_list_from_paths(const std::vector<std::string>& paths);

// What the program put on the desktop's clipboard, as X targets: each target with its bytes.
struct ServedTarget {
  std::string target;
  std::string type;  // the property type the bytes are served as
  Bytes bytes;
};
// `formats`: each format's registered name ("" for a predefined one), id and block.
struct DesktopFormat {
  std::uint32_t format = 0;
  std::string name;
  Bytes bytes;
};
std::vector<ServedTarget> targets_from_formats(const std::vector<DesktopFormat>& formats);

// The document of an "HTML Format" block: StartHTML to EndHTML when the header reads, else
// everything after the header's lines.
std::string html_document(ByteView block);
// The paths of a DROPFILES block (either width).
std::vector<std::string> paths_from_dropfiles(ByteView block);

}  // namespace qm::os
