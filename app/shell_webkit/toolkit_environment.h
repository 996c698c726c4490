#pragma once

#include <string>
#include <vector>

namespace qm::app {

// What this process tells GTK and WebKit through the environment, set before either starts: the
// pages are drawn without the GPU, so nothing here opens GL or EGL (which would load Mesa, its
// driver and LLVM into the process, about 20 MiB PSS under a software driver). A variable the user
// set keeps the user's value. Call before the toolkit and WebKit start their threads.
void set_toolkit_environment();

// The variables set_toolkit_environment set (not those the user had set): a program the windows
// start (a link's browser, a folder's file manager) is started without them.
std::vector<std::string> toolkit_environment_set();

}  // namespace qm::app
