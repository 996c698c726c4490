#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "app/configuration/page_permissions.h"
#include "app/configuration/window_definition.h"
#include "app/shell/resolver.h"
#include "base/json/node.h"

namespace qm::app {

// The windows of the loopback shell, which has none on screen: each a record that the pages'
// window operations read and change as they would a real window's, so the pages behave in a
// browser as in the program.
class LoopbackWindows {
 public:
  explicit LoopbackWindows(std::span<const WindowDefinition> definitions);

  void run(std::string_view window, ShellOperation operation, const json::Node& args, Resolver resolver);

 private:
  struct Window {
    bool visible = false;
    bool maximized = false;
    bool minimized = false;
    int x = 0;
    int y = 0;
    WindowSize size;
  };
  std::map<std::string, Window, std::less<>> windows_;
};

}  // namespace qm::app
