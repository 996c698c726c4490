#pragma once

#include "app/configuration/page_permissions.h"
#include "app/shell/resolver.h"
#include "base/json/node.h"

namespace qm::app {

struct WebkitWindow;

// Carries out a page's window operation on its own window and answers it: sizes and positions in
// physical pixels ({"width","height"}, {"x","y"}), flags as booleans, the theme as "light" or
// "dark"; a text field's editing command ({"command": "cut", "copy" or "paste"}) run by the web
// view, answered true once handed to it. Event-loop thread.
void run_window_operation(WebkitWindow& window, ShellOperation operation, const json::Node& args, Resolver resolver);

}  // namespace qm::app
