#pragma once

#include <string>

#include "app/shell/payload.h"
#include "app/shell/resolver.h"

namespace qm::app {

class Shell;

// One call of a page: owned by whoever handles it, and answered exactly once through `resolver`.
struct Invoke {
  Shell* app = nullptr;  // the application handle: managed state, events, exit
  std::string window;    // label of the calling window
  std::string command;   // the command name as the page sent it
  Payload payload;
  Resolver resolver;
};

}  // namespace qm::app
