#pragma once

#include "core/icons/app_icon_extractor.h"

namespace qm::os {
class Com;
class Files;
class Icons;
}  // namespace qm::os

namespace qm::platform {

// Program icons through the shell and GDI: the executable's large icon (else the shell's icon
// for the file), at most 256 pixels a side, as an RGBA PNG. Runs on the caller's thread.
class ShellAppIconExtractor final : public AppIconExtractor {
 public:
  ShellAppIconExtractor(os::Icons& icons, os::Com& com, os::Files& files) : icons_(icons), com_(com), files_(files) {}

  std::optional<Bytes> app_icon_png(std::string_view program_path) const override;
  std::optional<TimeMs> program_written_at(std::string_view program_path) const override;

 private:
  os::Icons& icons_;
  os::Com& com_;
  os::Files& files_;
};

}  // namespace qm::platform
