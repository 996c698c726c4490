#include "core/store/db/image_info.h"

#include <fmt/format.h>

#include "base/json/parse.h"
#include "base/json/read.h"

namespace qm {

std::optional<ImageInfo> parse_image_info(std::string_view text) {
  auto node = json::parse(text);
  if (!node) return std::nullopt;
  json::RecordReader record(*node, "struct ImageInfo", {"width", "height", "format", "hash"}, false);
  if (!record || record.require({0, 1, 2})) return std::nullopt;
  ImageInfo info;
  for (const auto& field : record.fields()) {
    switch (field.index) {
      case 0: {
        auto v = json::read_u32(*field.value);
        if (!v) return std::nullopt;
        info.width = *v;
        break;
      }
      case 1: {
        auto v = json::read_u32(*field.value);
        if (!v) return std::nullopt;
        info.height = *v;
        break;
      }
      case 2: {
        auto v = json::read_string(*field.value);
        if (!v) return std::nullopt;
        info.format = std::move(*v);
        break;
      }
      case 3: {
        auto v = json::read_optional(*field.value, json::read_string);
        if (!v) return std::nullopt;
        info.hash = std::move(*v);
        break;
      }
    }
  }
  return info;
}

std::string image_label(const ImageInfo& info) {
  return fmt::format("{} \u00d7 {} \u00b7 {}", info.width, info.height, info.format);
}

}  // namespace qm
