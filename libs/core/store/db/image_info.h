#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The content text of a picture clip: {"width":…,"height":…,"format":…,"hash":…}.
struct ImageInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string format;
  std::optional<std::string> hash;  // written by capture, not interpreted by the store
};

// One JSON object with only white space around it; other keys ignored. None on any error (a key
// given twice, a missing or mistyped required key, trailing text); callers never show the error.
std::optional<ImageInfo> parse_image_info(std::string_view text);

// "{width} × {height} · {format}", the picture's label in search and sorting.
std::string image_label(const ImageInfo& info);

}  // namespace qm
