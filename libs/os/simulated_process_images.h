#pragma once

#include <map>
#include <mutex>

#include "os/process_images.h"

namespace qm::os {

// The program runs from its installed path; tests start other programs by their image paths.
class SimulatedProcessImages final : public ProcessImages {
 public:
  explicit SimulatedProcessImages(std::uint32_t own_process_id);
  std::optional<std::string> query_full_process_image_name(std::uint32_t process_id) const override;

  // Another program runs as `process_id` from `image_path` (ends: std::nullopt).
  void set_image(std::uint32_t process_id, std::optional<std::string> image_path);

 private:
  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::string> images_;
};

}  // namespace qm::os
