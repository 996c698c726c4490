#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm {

// The `type` column of a clip.
enum class ClipKind : std::uint8_t { Text = 0, Image = 1, Files = 2 };

// The `origin` column of a clip.
enum class ClipOrigin : std::uint8_t { Copied = 0, Written = 1, Imported = 2, WindowsHistory = 3 };

// The kind with this stored number; none for any other number.
std::optional<ClipKind> clip_kind_from_number(std::int64_t number);
// Stored numbers outside 0 to 3 read as copied.
ClipOrigin clip_origin_from_number(std::int64_t number);

// JSON names: "text", "image", "files"; "copied", "written", "imported", "windowsHistory".
std::string_view clip_kind_name(ClipKind kind);
std::string_view clip_origin_name(ClipOrigin origin);
std::optional<ClipKind> clip_kind_from_name(std::string_view name);
std::optional<ClipOrigin> clip_origin_from_name(std::string_view name);

}  // namespace qm
