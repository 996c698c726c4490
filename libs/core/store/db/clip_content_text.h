#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace qm {

// The content text of a stored picture clip, compact JSON:
// {"width":…,"height":…,"format":…,"hash":<SHA-256 of the bytes, 64 lower-case hex digits>}.
// Equal pictures give equal texts, so the store's content hash meets them as one clip.
std::string hash_clip_content(std::string_view format, ByteView bytes, std::uint32_t width, std::uint32_t height);

// The content text of a stored file-list clip: the paths as a compact JSON array of strings, in
// order; "[]" for none.
std::string file_list_json(std::span<const std::string> paths);

}  // namespace qm
