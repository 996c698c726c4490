#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// A local time to the minute, as a picture's file name shows it.
struct LocalMinute {
  std::int32_t year = 1970;
  std::uint32_t month = 1;
  std::uint32_t day = 1;
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
};

// The name (without ".png") of a pasted picture's file: the stem's first 80 characters with
// control characters and those no file name may hold replaced by "_" and trailing full stops and
// spaces dropped; when nothing is left, "Picture" (English) or "Bild" and the time as
// "%Y-%m-%d %H-%M".
std::string picture_file_name(std::optional<std::string_view> stem, const LocalMinute& time, bool english);

}  // namespace qm
