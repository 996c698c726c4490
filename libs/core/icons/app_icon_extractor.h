#pragma once

#include <optional>
#include <string_view>

#include "base/bytes.h"
#include "base/clock.h"

namespace qm {

// The port through which the program-icon cache reaches program files; the platform implements
// it. Both calls block their caller while the system works.
class AppIconExtractor {
 public:
  virtual ~AppIconExtractor() = default;
  // The PNG of the executable's large icon, at most 256 pixels a side; none on any failure.
  virtual std::optional<Bytes> app_icon_png(std::string_view program_path) const = 0;
  // When the program file was last written; none when that cannot be read.
  virtual std::optional<TimeMs> program_written_at(std::string_view program_path) const = 0;
};

// Whether an icon may be extracted from this path at all: a local path with a drive letter
// ("C:\..." or "C:/...") ending in ".exe" in any letter case. Paths from pages, imports and peers
// reach here; a network (UNC) or device path would make the shell reach out, so it is refused.
bool is_local_program_path(std::string_view path);

}  // namespace qm
