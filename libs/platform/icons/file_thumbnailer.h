#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/bytes.h"

namespace qm::os {
class Com;
class Icons;
class SystemShell;
}  // namespace qm::os

namespace qm::platform {

// The shell's thumbnail of a file as an RGBA PNG that fits the asked box (each side at most 256
// pixels), never the file type's icon instead. Blocks the caller while the shell works: never on
// the event-loop thread. No state; any thread.
class FileThumbnailer {
 public:
  FileThumbnailer(os::SystemShell& shell, os::Icons& icons, os::Com& com) : shell_(shell), icons_(icons), com_(com) {}

  std::optional<Bytes> file_thumbnail_png(std::string_view path, std::uint32_t width, std::uint32_t height) const;

 private:
  os::SystemShell& shell_;
  os::Icons& icons_;
  os::Com& com_;
};

}  // namespace qm::platform
