#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/pictures/decoded_picture.h"
#include "core/pictures/png_dimensions.h"

namespace qm {

// The largest picture file a thumbnail is made of.
inline constexpr std::uintmax_t kThumbnailFileMaxBytes = 64ull << 20;

// A PNG or JPEG file on disk, shrunk to fit inside width x height with its aspect kept (never
// enlarged, each side at least 1): what a picture thumbnail handler makes. Nothing for another
// kind of file, one that does not decode, one over 64 MiB, or a zero box.
std::optional<DecodedPicture> picture_file_thumbnail(const std::filesystem::path& file, std::uint32_t width,
                                                     std::uint32_t height);

// The size that fits `width` x `height` inside the box, aspect kept, never enlarged.
PictureSize fit_in_box(std::uint32_t width, std::uint32_t height, std::uint32_t box_width,
                            std::uint32_t box_height);

}  // namespace qm
