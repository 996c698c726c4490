#include "os/simulated/simulated_files.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "base/ascii.h"
#include "os/system_errors.h"

namespace qm::os {

namespace {

namespace fs = std::filesystem;

FileTime file_time_of(TimeMs at) {
  return kFileTimeAtUnixEpoch + static_cast<FileTime>(at) * 10'000;
}

}  // namespace

std::expected<FileAttributes, std::uint32_t> SimulatedFiles::get_file_attributes_ex(std::string_view path) {
  if (auto program = program_file(path)) return FileAttributes{false, 0, file_time_of(program->written_at)};
  std::error_code error;
  const fs::path real(path);
  const auto status = fs::status(real, error);
  if (error || !fs::exists(status)) return std::unexpected(kErrorFileNotFound);
  FileAttributes attributes;
  attributes.directory = fs::is_directory(status);
  if (!attributes.directory) attributes.size = fs::file_size(real, error);
  const auto written = fs::last_write_time(real, error);
  if (error) return std::unexpected(kErrorFileNotFound);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::file_clock::to_sys(written).time_since_epoch())
                      .count();
  attributes.last_write = file_time_of(ms);
  return attributes;
}

void SimulatedFiles::set_program_file(std::string path, std::optional<ProgramFile> file) {
  std::lock_guard lock(mutex_);
  std::string key = ascii_lower(path);
  if (file) programs_[std::move(key)] = std::move(*file);
  else programs_.erase(key);
}

std::optional<ProgramFile> SimulatedFiles::program_file(std::string_view path) const {
  std::lock_guard lock(mutex_);
  auto it = programs_.find(ascii_lower(path));
  if (it == programs_.end()) return std::nullopt;
  return it->second;
}

bool SimulatedFiles::exists(std::string_view path) const {
  if (program_file(path)) return true;
  std::error_code error;
  return !path.empty() && fs::exists(fs::path(path), error);
}

}  // namespace qm::os
