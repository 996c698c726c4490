#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/assets/asset_table.h"
#include "base/bytes.h"

namespace qm::app {

// What a page's request for a path of the program's own origin is answered with.
struct ServedFile {
  std::string_view key;           // the embedded file that answers
  std::string_view content_type;  // by the key's extension
  std::optional<std::string_view> policy;  // the content-security policy, for HTML documents
  Bytes body;                     // decompressed, whole
};

// The content type of a file by its extension; "application/octet-stream" for one not listed.
std::string_view content_type_for(std::string_view key);

// Finds the file for a requested path (query and fragment are ignored): the key equal to the path,
// the path with ".html", the path with "/index.html", else the page shell "/index.html". HTML
// documents carry `policy`. Errors: no page shell embedded, or a file that does not decompress.
std::expected<ServedFile, std::string> serve_asset(const AssetTable& table, std::string_view path,
                                                   std::string_view policy);

}  // namespace qm::app
