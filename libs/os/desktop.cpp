#include "os/desktop.h"

#include <cstdlib>
#include <mutex>

#include "os/os_root.h"
#include "os/simulated_locale.h"
#include "os/simulated_protect.h"

namespace qm::os {

struct Desktop::State {
  explicit State(Desktop& desktop, std::filesystem::path r) : root(std::move(r)), protect(desktop) {}

  std::filesystem::path root;
  mutable std::mutex mutex;
  std::string user;
  SimulatedProtect protect;
  SimulatedLocale locale;
};

Desktop::Desktop() : Desktop(os_root()) {}

Desktop::Desktop(std::filesystem::path root) : state_(std::make_unique<State>(*this, std::move(root))) {
  const char* name = std::getenv("USER");
  state_->user = name && *name ? name : "user";
}

Desktop::~Desktop() = default;

const std::filesystem::path& Desktop::root() const { return state_->root; }

std::string Desktop::current_user() const {
  std::lock_guard lock(state_->mutex);
  return state_->user;
}

void Desktop::set_current_user(std::string name) {
  std::lock_guard lock(state_->mutex);
  state_->user = std::move(name);
}

SimulatedProtect& Desktop::protect() { return state_->protect; }
SimulatedLocale& Desktop::locale() { return state_->locale; }

}  // namespace qm::os
