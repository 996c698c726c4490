#include "os/simulated_process_images.h"

namespace qm::os {

namespace {

constexpr const char* kOwnImage = "C:\\Program Files\\Quillmere\\quillmere.exe";

}  // namespace

SimulatedProcessImages::SimulatedProcessImages(std::uint32_t own_process_id) { images_[own_process_id] = kOwnImage; }

std::optional<std::string> SimulatedProcessImages::query_full_process_image_name(std::uint32_t process_id) const {
  std::lock_guard lock(mutex_);
  auto it = images_.find(process_id);
  if (it == images_.end()) return std::nullopt;
  return it->second;
}

void SimulatedProcessImages::set_image(std::uint32_t process_id, std::optional<std::string> image_path) {
  std::lock_guard lock(mutex_);
  if (image_path)
    images_[process_id] = std::move(*image_path);
  else
    images_.erase(process_id);
}

}  // namespace qm::os
