#pragma once

#include <expected>
#include <string>

#include "base/json/node.h"

namespace qm::app {

// The arguments of the window operations that move and size a window, in physical pixels.
struct WindowPoint {
  int x = 0;
  int y = 0;
};
struct WindowExtent {
  int width = 0;
  int height = 0;
};

// {"x","y"}: whole numbers.
std::expected<WindowPoint, std::string> read_position_args(const json::Node& args);
// {"width","height"}: positive whole numbers.
std::expected<WindowExtent, std::string> read_size_args(const json::Node& args);

}  // namespace qm::app
