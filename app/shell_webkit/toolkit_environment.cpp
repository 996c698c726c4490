#include "app/shell_webkit/toolkit_environment.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qm::app {

namespace {

struct Entry {
  const char* name;
  const char* value;
};

// Each closes one way by which this process would open GL or EGL; all three are needed
// (bench/windows_footprint, docs/decisions.md "The windows' pages").
constexpr Entry kEntries[] = {
    // GTK picks its windows' visuals through GLX unless GL is off for it.
    {"GDK_GL", "disable"},
    // WebKit's DMA-BUF renderer opens EGL here to check what it can import; pages that are never
    // accelerated never hand it a buffer.
    {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
    // Without a device named, WebKit opens EGL here to find the GPU's render node for the web
    // process, which draws these pages on the CPU. A path that cannot exist names none.
    {"WEBKIT_WEB_RENDER_DEVICE_FILE", "/nonexistent"},
};

std::mutex g_mutex;
std::vector<std::string> g_set;

}  // namespace

void set_toolkit_environment() {
  std::lock_guard lock(g_mutex);
  std::vector<std::string> set;
  for (const Entry& entry : kEntries) {
    const char* now = std::getenv(entry.name);
    const bool ours = now != nullptr && std::strcmp(now, entry.value) == 0 &&
                      std::find(g_set.begin(), g_set.end(), entry.name) != g_set.end();
    if (now != nullptr && *now != '\0' && !ours) continue;  // the user's own
    if (::setenv(entry.name, entry.value, 1) == 0) set.emplace_back(entry.name);
  }
  g_set = std::move(set);
}

std::vector<std::string> toolkit_environment_set() {
  std::lock_guard lock(g_mutex);
  return g_set;
}

}  // namespace qm::app
