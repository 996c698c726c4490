#include "os/users.h"

#include <cstdlib>
#include <mutex>

namespace qm::os {

namespace {
std::mutex g_mutex;
std::string g_user;
}  // namespace

std::string current_user() {
  std::lock_guard lock(g_mutex);
  if (g_user.empty()) {
    const char* name = std::getenv("USER");
    g_user = name && *name ? name : "user";
  }
  return g_user;
}

void set_current_user(std::string name) {
  std::lock_guard lock(g_mutex);
  g_user = std::move(name);
}

}  // namespace qm::os
