#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "os/files.h"
#include "os/icons.h"

namespace qm::os {

// The large icon an executable carries, as its bitmaps hold it.
struct ProgramIcon {
  std::uint32_t width = 32;
  std::uint32_t height = 32;
  std::vector<std::uint8_t> bgra;          // width * height pixels, top row first; alpha 0 throughout: none
  std::optional<BitmapSize> mask_size;     // none: the icon has no mask bitmap
  std::vector<std::uint8_t> mask_bgra;     // the mask's pixels: black is opaque, white transparent
};

// An executable of the simulated desktop: when it was written and its icon, if any.
struct ProgramFile {
  TimeMs written_at = 0;
  std::optional<ProgramIcon> icon;
};

// Files of the simulated desktop: executables are records under their Windows paths (compared
// without regard to letter case); every other path is a real file of this machine.
class SimulatedFiles final : public Files {
 public:
  std::expected<FileAttributes, std::uint32_t> get_file_attributes_ex(std::string_view path) override;

  // An installer puts a program file in place (or replaces it); none removes it.
  void set_program_file(std::string path, std::optional<ProgramFile> file);
  std::optional<ProgramFile> program_file(std::string_view path) const;
  // A program file or a real file or folder.
  bool exists(std::string_view path) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, ProgramFile, std::less<>> programs_;  // by lower-case path
};

}  // namespace qm::os
