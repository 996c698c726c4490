// Feeds any bytes to the readers of what another X11 program offers, as each text target, HTML
// and a uri-list, and checks what must hold for every input: nothing crashes or reads out of
// bounds; a uri-list's paths are absolute and hold no NUL, and (when they are UTF-8, which the
// desktop's wide file names can carry) they come back the same, in the same number, through the
// file block the desktop keeps and the uri-list the program serves.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/check.h"
#include "base/utf8.h"
#include "os/clipboard.h"
#include "os/x11/x11_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qm::os;
  const qm::ByteView bytes(data, size);
  for (std::string_view target : {kTargetUtf8String, kTargetTextPlainUtf8, kTargetHtml, kTargetPng})
    (void)format_from_target(target, bytes);

  const UriListPaths read = paths_from_uri_list(qm::as_text(bytes));
  for (const std::string& path : read.paths) {
    QM_CHECK(path.starts_with('/'), "a path that is not absolute");
    QM_CHECK(path.find('\0') == std::string::npos, "a path holding a NUL");
  }
  const FormatFromTarget files = format_from_target(kTargetUriList, bytes);
  QM_CHECK(files.data.has_value() == !read.paths.empty(), "a file list without paths, or paths without a list");
  if (!files.data) return 0;
  if (std::any_of(read.paths.begin(), read.paths.end(), [](const std::string& p) { return qm::utf8_error(p); })) return 0;
  QM_CHECK(paths_from_dropfiles(files.data->bytes) == read.paths, "the file block does not give the paths back");
  const auto served = targets_from_formats({{kCfHdrop, "", files.data->bytes}});
  QM_CHECK(served.size() == 1, "a file list served as no uri-list");
  QM_CHECK(paths_from_uri_list(qm::as_text(served[0].bytes)).paths == read.paths, "the served uri-list changed the paths");
  return 0;
}
