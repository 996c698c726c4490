#include "app/shell_channel/window_args.h"

#include <optional>
#include <utility>

#include "base/json/read.h"

namespace qm::app {

namespace {

std::optional<std::pair<int, int>> int_pair(const json::Node& args, const char* a, const char* b) {
  const json::Node* first = args.find(a);
  const json::Node* second = args.find(b);
  if (!first || !second) return std::nullopt;
  auto x = json::read_i32(*first);
  auto y = json::read_i32(*second);
  if (!x || !y) return std::nullopt;
  return std::pair{*x, *y};
}

}  // namespace

std::expected<WindowPoint, std::string> read_position_args(const json::Node& args) {
  auto at = int_pair(args, "x", "y");
  if (!at) return std::unexpected(std::string("the position needs whole numbers `x` and `y`"));
  return WindowPoint{at->first, at->second};
}

std::expected<WindowExtent, std::string> read_size_args(const json::Node& args) {
  auto size = int_pair(args, "width", "height");
  if (!size || size->first <= 0 || size->second <= 0)
    return std::unexpected(std::string("the size needs positive whole numbers `width` and `height`"));
  return WindowExtent{size->first, size->second};
}

}  // namespace qm::app
