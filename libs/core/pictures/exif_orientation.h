#pragma once

#include <cstdint>
#include <span>

#include "base/bytes.h"
#include "core/pictures/decoded_picture.h"

namespace qm {

// The orientation (tag 0x0112) of an EXIF block's first directory, 1 to 8; 1 when the block is
// no TIFF structure ("II" or "MM", the first directory's offset at byte 4), has no such entry
// within its bytes, or holds another value. Only the first directory is read, so its links
// cannot loop.
std::uint16_t exif_orientation(ByteView tiff);

// The picture turned upright by its EXIF orientation: mirrored (2, 4), turned half round (3),
// turned clockwise (6) or anticlockwise (8), or mirrored along a diagonal (5, 7); 1 and any
// other value leave it as it is.
DecodedPicture orient_picture(DecodedPicture picture, std::uint16_t orientation);

// The same one row at a time, so that an encoder can take the upright picture without a second
// copy of its pixels: whether the sides swap (orientations 5 to 8), and row `line` of the upright
// picture written into `row` (its width times 4 bytes).
bool orientation_swaps_sides(std::uint16_t orientation);
void upright_row(const DecodedPicture& picture, std::uint16_t orientation, std::uint32_t line,
                 std::span<std::uint8_t> row);

}  // namespace qm
