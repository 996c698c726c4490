#include "app/assets/served_file.h"

#include <array>
#include <string>
#include <utility>

#include <brotli/decode.h>
#include <fmt/format.h>

#include "base/expected_macros.h"
#include "base/log.h"

namespace qm::app {

namespace {

constexpr std::string_view kLogTarget = "quillmere_lib::shell";
constexpr std::string_view kPageShell = "/index.html";

constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kContentTypes = {{
    {".html", "text/html"},
    {".js", "text/javascript"},
    {".css", "text/css"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
    {".json", "application/json"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".txt", "text/plain"},
}};

std::expected<Bytes, std::string> decompress(const AssetEntry& entry) {
  Bytes out(entry.original_size);
  std::size_t out_size = out.size();
  const auto result = BrotliDecoderDecompress(entry.size, entry.data, &out_size, out.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != entry.original_size)
    return std::unexpected(fmt::format("the embedded file {} is damaged", entry.key));
  return out;
}

const AssetEntry* find_for_path(const AssetTable& table, std::string_view path) {
  if (auto* e = table.find(path)) return e;
  if (auto* e = table.find(std::string(path) + ".html")) return e;
  if (auto* e = table.find(std::string(path) + "/index.html")) return e;
  return nullptr;
}

}  // namespace

std::string_view content_type_for(std::string_view key) {
  for (const auto& [extension, type] : kContentTypes)
    if (key.ends_with(extension)) return type;
  return "application/octet-stream";
}

std::expected<ServedFile, std::string> serve_asset(const AssetTable& table, std::string_view path,
                                                   std::string_view policy) {
  path = path.substr(0, path.find_first_of("?#"));
  const AssetEntry* entry = find_for_path(table, path);
  if (!entry) {
    entry = table.find(kPageShell);
    if (!entry) return std::unexpected(std::string("the front end is not embedded"));
    log::get(kLogTarget).debug("no embedded file for {}; answering with the page shell", path);
  }
  QM_ASSIGN_OR_RETURN(auto body, decompress(*entry));
  ServedFile file{entry->key, content_type_for(entry->key), std::nullopt, std::move(body)};
  if (file.content_type == "text/html") file.policy = policy;
  return file;
}

}  // namespace qm::app
