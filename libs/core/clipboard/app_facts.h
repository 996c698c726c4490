#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qm {

// What the system tells of the program behind a window.
struct AppFacts {
  std::string display_name;
  std::string process_name;  // the image file name without its extension
  std::optional<std::string> image_path;
  std::optional<std::string> window_title;
  std::uint64_t window = 0;
  std::uint32_t process_id = 0;

  bool operator==(const AppFacts&) const = default;
};

// The programs behind windows, as the platform services read them.
class AppFactsReader {
 public:
  virtual ~AppFactsReader() = default;
  // Nothing for a null handle, a handle that is no window, a window of process 0 or a process
  // whose facts cannot be read.
  virtual std::optional<AppFacts> app_of_window(std::uint64_t window) const = 0;
};

}  // namespace qm
