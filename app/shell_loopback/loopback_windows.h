#pragma once

#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "app/configuration/page_permissions.h"
#include "app/configuration/window_definition.h"
#include "app/shell/resolver.h"
#include "app/shell/shell.h"
#include "base/json/node.h"

namespace qm::app {

// The windows of the loopback shell, which has none on screen: each a record that the pages'
// window operations read and change as they would a real window's, so the pages behave in a
// browser as in the program. Each follows the program's desktop window of its label (`mirror`);
// any thread.
class LoopbackWindows {
 public:
  explicit LoopbackWindows(std::span<const WindowDefinition> definitions);

  void run(std::string_view window, ShellOperation operation, const json::Node& args, Resolver resolver);
  void mirror(std::string_view window, const WindowLook& look);

 private:
  struct Window {
    bool visible = false;
    bool maximized = false;
    bool minimized = false;
    int x = 0;
    int y = 0;
    WindowSize size;
  };
  std::mutex mutex_;
  std::map<std::string, Window, std::less<>> windows_;
};

}  // namespace qm::app
