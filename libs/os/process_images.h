#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qm::os {

// The executable each process runs (QueryFullProcessImageNameW), as much of the process table as
// the clipboard's source programs need.
class ProcessImages {
 public:
  virtual ~ProcessImages() = default;
  // None for a process that does not exist or cannot be opened.
  virtual std::optional<std::string> query_full_process_image_name(std::uint32_t process_id) const = 0;
};

}  // namespace qm::os
