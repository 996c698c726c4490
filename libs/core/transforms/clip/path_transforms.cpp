#include "core/transforms/clip/path_transforms.h"

#include <algorithm>

#include "base/check.h"

namespace qm {
namespace {

std::string last_component(std::string_view path) {
  std::size_t end = path.find_last_not_of("\\/");
  if (end == std::string_view::npos) return "";
  path = path.substr(0, end + 1);
  std::size_t separator = path.find_last_of("\\/");
  return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

std::string one_path(TransformId id, const std::string& path) {
  switch (id) {
    case TransformId::PathsName: return last_component(path);
    case TransformId::PathsQuoted: return '"' + path + '"';
    case TransformId::PathsSlash: {
      std::string slashed = path;
      std::ranges::replace(slashed, '\\', '/');
      return slashed;
    }
    default: return path;
  }
}

}  // namespace

bool is_path_transform(TransformId id) {
  return id == TransformId::PathsFull || id == TransformId::PathsName || id == TransformId::PathsQuoted ||
         id == TransformId::PathsSlash;
}

std::string path_transform_text(TransformId id, std::span<const std::string> paths) {
  QM_CHECK(is_path_transform(id), "not a path transform");
  std::string out;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) out += "\r\n";
    out += one_path(id, paths[i]);
  }
  return out;
}

}  // namespace qm
