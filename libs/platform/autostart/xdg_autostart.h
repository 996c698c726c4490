#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/platform_error.h"

namespace qm::platform {

inline constexpr std::string_view kXdgAutostartFileName = "quillmere.desktop";

// The Linux desktop's own start at sign-in: a desktop entry "quillmere.desktop" in the user's
// autostart folder that starts the program with "--minimized", as the Run value does on the
// simulated desktop.
class XdgAutostart {
 public:
  explicit XdgAutostart(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // "$XDG_CONFIG_HOME/autostart" when that is an absolute path, else "~/.config/autostart";
  // none without a home folder.
  static std::optional<XdgAutostart> for_user();

  std::filesystem::path file() const { return folder_ / kXdgAutostartFileName; }
  // Writes the entry for `program` (".tmp" and a rename), making the folder when missing. A
  // program path with a line break cannot be written into the entry and is refused.
  std::expected<void, PlatformError> write(std::string_view program) const;
  // An entry already gone is fine.
  std::expected<void, PlatformError> remove() const;

 private:
  std::filesystem::path folder_;
};

// The entry's text for `program`; none when the path holds a line break or a NUL.
std::optional<std::string> xdg_autostart_entry(std::string_view program);

}  // namespace qm::platform
