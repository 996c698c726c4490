#include "core/store/db/file_paths.h"

#include "base/json/parse.h"
#include "base/json/read.h"

namespace qm {

std::vector<std::string> file_clip_paths(std::string_view content) {
  auto node = json::parse(content);
  if (!node) return {};
  auto paths = json::read_string_list(*node);
  if (!paths) return {};
  return std::move(*paths);
}

std::string_view path_file_name(std::string_view path) {
  auto cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string file_names_text(const std::vector<std::string>& paths) {
  std::string out;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i) out += ", ";
    out += path_file_name(paths[i]);
  }
  return out;
}

}  // namespace qm
