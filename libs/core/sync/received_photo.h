#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/bytes.h"
#include "base/clock.h"
#include "core/pictures/png_dimensions.h"

namespace qm {

// Writes a photo a device sent into `folder` as "Photo 2024-05-01 14-30.jpg" ("Foto" in German;
// local time `now`; ".png" when there are no JPEG bytes), numbered when the minute's name is
// taken. The file is created new, never opened over one that exists; a failed write removes it.
// The path written, or the file-system error.
std::expected<std::filesystem::path, std::error_code> save_photo(const std::filesystem::path& folder,
                                                                 std::optional<ByteView> jpeg, ByteView png,
                                                                 bool english, TimeMs now);

// Marks a received file as coming from the Internet zone: the user attribute
// "user.Zone.Identifier" holds "[ZoneTransfer]\r\nZoneId=3\r\n". A failure is logged and the file
// stays unmarked; a file system without user attributes is logged once.
void mark_zone_identifier(const std::filesystem::path& path);

// The frame's width and height from a JPEG's headers (the first start-of-frame marker), without
// decoding its pixels; none when the headers do not read or claim no pixels.
std::optional<PictureSize> jpeg_dimensions(ByteView bytes);

}  // namespace qm
